// A long queue in the running player: how quickly the window answers a click while 500 queued
// entries are analysed in the background, against the same clicks in a queue of two whose
// analysis is done; then a queue of 10,000: how soon its count shows, the clicks again, what the
// web process grows by, and how long the kept queue of 10,000 takes to save. Prints "key value"
// lines for measure.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/e2e/fixtures.h"
#include "../tests/e2e/player_harness.h"
#include "../tests/wav_file.h"
#include "fresh_player.h"
#include "tracks.h"
#include "usage.h"

namespace quorl::bench {
namespace {

using namespace std::chrono_literals;
using e2e::fixtures::music;

constexpr int kLongQueue = 500;
constexpr int kClicks = 9;

constexpr int kHugeQueue = 10'000;

// The first `count` of 500 copies of the same 30 s of music, each a file of its own: the
// analyses kept between runs know a file by its identity, which hard links would share.
std::vector<std::string> queuedFiles(int count) {
  const auto source = music() / "thirty.flac";
  makeTrack(source, 30, {"flacenc"});
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    const auto file = music() / ("entry-" + std::to_string(i) + ".flac");
    if (!std::filesystem::exists(file)) std::filesystem::copy_file(source, file);
    files.push_back(file.string());
  }
  return files;
}

// Milliseconds by the page's clock from a click on the queue's `index`th entry to the first frame
// drawn after the card names it.
double clickToCard(e2e::Page& page, int index) {
  return page
      .eval("const item = document.querySelectorAll('.queueItem')[" + std::to_string(index) +
            "];"
            "const name = item.querySelector('.queueName').textContent;"
            "const start = performance.now();"
            "item.click();"
            "while (document.querySelector('.trackMeta h2').textContent !== name)"
            "  await new Promise((done) => setTimeout(done, 0));"
            "await new Promise((done) => requestAnimationFrame(done));"
            "return performance.now() - start;")
      .get<double>();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// How many of the entries drawn still wait for their analysis, as a page expression. The queue
// draws only the rows in view; entries are analysed in queue order, so its last row (1 while it
// waits) tells of them all once the list is scrolled to its end.
constexpr const char* kEntriesLeft =
    "[...document.querySelectorAll('.queueItem .queueStatus')]"
    "  .filter((status) => status.textContent === '--' || status.textContent === 'scan').length";
constexpr const char* kLastEntryLeft =
    "(async () => { const list = document.querySelector('.queueList');"
    "  list.scrollTop = list.scrollHeight;"
    "  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
    "  const statuses = [...list.querySelectorAll('.queueStatus')].map((s) => s.textContent);"
    "  list.scrollTop = 0;"
    "  return ['--', 'scan'].includes(statuses.at(-1)) ? 1 : 0; })()";

// The queue's count as its header shows it.
std::string countShown(int count) {
  return "document.querySelector('.queuePanel .panelHeader p')?.textContent === '" +
         std::to_string(count) + " tracks'";
}

// Clicks through the queue's first entries, a moment apart as a user's would be, and prints the
// median and slowest answer. Each click plays its entry, which is paused again at once: drawing
// the visualizer in software would take more of the cores than anything measured here.
void clicks(e2e::Page& page, const std::string& key) {
  std::vector<double> times;
  for (int i = 0; i < kClicks; ++i) {
    times.push_back(clickToCard(page, i % 2));
    ASSERT_TRUE(page.waitFor("!window.player().paused"));
    page.eval("document.querySelector('.playButton').click();");
    ASSERT_TRUE(page.waitFor("window.player().paused"));
    rest(300ms);
  }
  std::printf("%s-click-ms %.1f\n%s-slowest-click-ms %.1f\n", key.c_str(), median(times),
              key.c_str(), *std::max_element(times.begin(), times.end()));
}

TEST(Bench, LongQueue) {
  const auto two = queuedFiles(2);
  const auto many = queuedFiles(kLongQueue);
  runFreshPlayer([&](e2e::Page& page) {
    settle();
    std::vector<std::string> args = {"queue"};
    args.insert(args.end(), two.begin(), two.end());
    ASSERT_EQ(e2e::launch(args, music()), 0);
    ASSERT_TRUE(page.waitFor("document.querySelectorAll('.queueItem').length === 2"));
    ASSERT_TRUE(page.waitFor(std::string(kEntriesLeft) + " === 0", 1min));
    clicks(page, "short-queue");
  });
  runFreshPlayer([&](e2e::Page& page) {
    settle();
    std::vector<std::string> args = {"queue"};
    args.insert(args.end(), many.begin(), many.end());
    const double start = static_cast<double>(g_get_monotonic_time()) / 1000.0;
    ASSERT_EQ(e2e::launch(args, music()), 0);
    ASSERT_TRUE(page.waitFor(countShown(kLongQueue)));
    // What the player's processes use meanwhile, clicks aside (none of the queue plays yet).
    for (const auto& [name, percent] : percentOfCore(getpid(), 3s)) {
      if (name == "all" || name == "host" || name == "WebKitWebProces")
        std::printf("long-queue-cpu-%s %.1f\n", name.c_str(), percent);
    }
    clicks(page, "long-queue");
    // The clicks only count if they were answered while the background work went on.
    ASSERT_EQ(page.eval(std::string("return await ") + kLastEntryLeft).get<int>(), 1)
        << "the queue was analysed before the clicks ended";
    ASSERT_TRUE(page.waitFor(std::string("await ") + kLastEntryLeft + " === 0", 10min));
    std::printf("long-queue-analysed-ms %.1f\n",
                static_cast<double>(g_get_monotonic_time()) / 1000.0 - start);
  });
}

// 10,000 files of 30 s of silence, each a file of its own whose audio is all holes: a queue as
// long as anyone keeps, at no cost to the disk.
std::vector<std::string> hugeQueueFiles() {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::uint32_t kAudioBytes = 30 * kRate * 2;
  const auto header = test_audio::wavHeader(1, kRate, kAudioBytes);
  const auto folder = music() / "huge";
  std::filesystem::create_directories(folder);
  std::vector<std::string> files;
  for (int i = 0; i < kHugeQueue; ++i) {
    const auto file = folder / ("silence-" + std::to_string(i) + ".wav");
    if (!std::filesystem::exists(file)) {
      e2e::fixtures::writeSparseFile(file, header, header.size() + kAudioBytes);
    }
    files.push_back(file.string());
  }
  return files;
}

// Milliseconds by the page's clock that the kept queue's store takes to save, as the page asks.
double keptQueueSave(e2e::Page& page) {
  return page
      .eval(
          "const ipc = window.__QUORL_IPC__;"
          "const rid = await ipc.invoke('store|load', {path: 'quorl-player-queue.json',"
          "  options: {autoSave: false, defaults: {}}});"
          "const start = performance.now();"
          "await ipc.invoke('store|save', {rid});"
          "return performance.now() - start;")
      .get<double>();
}

TEST(Bench, HugeQueue) {
  const auto files = hugeQueueFiles();
  runFreshPlayer([&](e2e::Page& page) {
    settle();
    // The page's memory is the web process's anonymous memory; its PSS also holds a share of
    // WebKit's libraries, which swings by tens of MB as other web processes on the machine come
    // and go, and is printed for information only.
    const auto webMb = [] { return byProcess(getpid(), anonPssMb)["WebKitWebProces"]; };
    const auto webPssMb = [] { return byProcess(getpid(), pssMb)["WebKitWebProces"]; };
    const double before = webMb();
    const double pssBefore = webPssMb();
    std::vector<std::string> args = {"queue"};
    args.insert(args.end(), files.begin(), files.end());
    const double start = static_cast<double>(g_get_monotonic_time()) / 1000.0;
    ASSERT_EQ(e2e::launch(args, music()), 0);
    ASSERT_TRUE(page.waitFor(countShown(kHugeQueue), 1min));
    std::printf("huge-queue-count-ms %.1f\n",
                static_cast<double>(g_get_monotonic_time()) / 1000.0 - start);
    rest(2s);
    std::printf("huge-queue-web-growth-queued-mb %.1f\n", webMb() - before);
    clicks(page, "huge-queue");
    // Scrolling: the rows drawn anew for a screenful scrolled, against the rows in view.
    const auto scrolled = page.eval(
        "const list = document.querySelector('.queueList');"
        "const frame = () => new Promise((done) => requestAnimationFrame(done));"
        "const rows = () => new Set(list.querySelectorAll('.queueItem'));"
        "const before = rows();"
        "list.scrollTop += list.clientHeight;"
        "await frame(); await frame();"
        "const after = rows();"
        "const fresh = [...after].filter((row) => !before.has(row)).length;"
        "const rowHeight = after.values().next().value.offsetHeight;"
        "list.scrollTop = 0;"
        "return {fresh, inView: Math.ceil(list.clientHeight / rowHeight), drawn: after.size};");
    std::printf(
        "huge-queue-scroll-rows-drawn %d\nhuge-queue-rows-in-view %d\n"
        "huge-queue-rows-kept %d\n",
        scrolled["fresh"].get<int>(), scrolled["inView"].get<int>(), scrolled["drawn"].get<int>());
    // Looked at once a second: each look scrolls the list to its end and back, and the rows drawn
    // and dropped by a look every few milliseconds, for the minutes this analysis takes, are what
    // the web process would grow by, not the queue.
    const auto deadline = std::chrono::steady_clock::now() + 20min;
    while (page.eval(std::string("return await ") + kLastEntryLeft).get<int>() != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the queue was never analysed";
      rest(1s);
    }
    std::printf("huge-queue-analysed-ms %.1f\n",
                static_cast<double>(g_get_monotonic_time()) / 1000.0 - start);
    // Written by now: the queue changed long before its analysis ended.
    std::vector<double> saves;
    for (int i = 0; i < 5; ++i) saves.push_back(keptQueueSave(page));
    std::printf("huge-queue-save-ms %.1f\n", median(saves));
    rest(5s);
    std::printf("huge-queue-web-growth-mb %.1f\nhuge-queue-web-pss-growth-mb %.1f\n",
                webMb() - before, webPssMb() - pssBefore);
  });
}

}  // namespace
}  // namespace quorl::bench
