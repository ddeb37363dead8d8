// A long queue in the running player: how quickly the window answers a click while 500 queued
// entries are analysed in the background, against the same clicks in a queue of two whose
// analysis is done. Prints "key value" lines for measure.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/e2e/fixtures.h"
#include "../tests/e2e/player_harness.h"
#include "fresh_player.h"
#include "tracks.h"
#include "usage.h"

namespace quorl::bench {
namespace {

using namespace std::chrono_literals;
using e2e::fixtures::music;

constexpr int kLongQueue = 500;
constexpr int kClicks = 9;

// The first `count` of 500 names for the same 30 s of music, each a path of its own.
std::vector<std::string> queuedFiles(int count) {
  const auto source = music() / "thirty.flac";
  makeTrack(source, 30, {"flacenc"});
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    const auto file = music() / ("entry-" + std::to_string(i) + ".flac");
    if (!std::filesystem::exists(file)) std::filesystem::create_hard_link(source, file);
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

// How many entries still wait for their analysis, as a page expression.
constexpr const char* kEntriesLeft =
    "[...document.querySelectorAll('.queueItem .queueStatus')]"
    "  .filter((status) => status.textContent === '--' || status.textContent === 'scan').length";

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
    ASSERT_TRUE(page.waitFor("document.querySelectorAll('.queueItem').length === " +
                             std::to_string(kLongQueue)));
    // What the player's processes use meanwhile, clicks aside (none of the queue plays yet).
    for (const auto& [name, percent] : percentOfCore(getpid(), 3s)) {
      if (name == "all" || name == "host" || name == "WebKitWebProces")
        std::printf("long-queue-cpu-%s %.1f\n", name.c_str(), percent);
    }
    clicks(page, "long-queue");
    // The clicks only count if they were answered while the background work went on.
    ASSERT_GT(page.eval(std::string("return ") + kEntriesLeft).get<int>(), 0)
        << "the queue was analysed before the clicks ended";
    ASSERT_TRUE(page.waitFor(std::string(kEntriesLeft) + " === 0", 10min));
    std::printf("long-queue-analysed-ms %.1f\n",
                static_cast<double>(g_get_monotonic_time()) / 1000.0 - start);
  });
}

}  // namespace
}  // namespace quorl::bench
