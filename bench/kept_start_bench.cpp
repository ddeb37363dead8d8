// A start with a kept queue of 500 entries analysed in an earlier run, to every length shown,
// against a start with an empty queue to the page answering; and the files the second start
// decodes, which the analyses kept between runs make none. Prints "key value" lines for
// measure.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/e2e/fixtures.h"
#include "../tests/e2e/player_harness.h"
#include "fresh_player.h"
#include "platform/gtk/app/testing.h"
#include "tracks.h"
#include "usage.h"

namespace quorl::bench {
namespace {

using namespace std::chrono_literals;
using e2e::fixtures::music;

constexpr int kEntries = 500;
constexpr int kStarts = 5;

// 500 copies of 10 s of music, each a file of its own: the kept analyses know a file by its
// identity, which hard links would share.
std::vector<std::string> keptFiles() {
  const auto source = music() / "ten.flac";
  makeTrack(source, 10, {"flacenc"});
  const auto folder = music() / "kept";
  std::filesystem::create_directories(folder);
  std::vector<std::string> files;
  for (int i = 0; i < kEntries; ++i) {
    const auto file = folder / ("kept-" + std::to_string(i) + ".flac");
    if (!std::filesystem::exists(file)) std::filesystem::copy_file(source, file);
    files.push_back(file.string());
  }
  return files;
}

// Every entry of the queue shows its length: the rows in view, and the last once scrolled to,
// since the kept analyses land in queue order.
const std::string kAllLengthsShown =
    "await (async () => {"
    "  if (document.querySelector('.queuePanel .panelHeader p')?.textContent !== '" +
    std::to_string(kEntries) +
    " tracks') return false;"
    "  const list = document.querySelector('.queueList');"
    "  const shown = () => [...list.querySelectorAll('.queueStatus')]"
    "    .every((status) => /^[0-9]+:[0-9]{2}$/.test(status.textContent));"
    "  if (!shown()) return false;"
    "  list.scrollTop = list.scrollHeight;"
    "  await new Promise((done) => requestAnimationFrame(done));"
    "  const last = shown();"
    "  list.scrollTop = 0;"
    "  return last;"
    "})()";

double now() { return static_cast<double>(g_get_monotonic_time()) / 1000.0; }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Milliseconds from the player's start to `ready` holding in its page.
double startUntil(const std::string& ready) {
  const double start = now();
  double shown = 0;
  e2e::runPlayer([&](e2e::Page& page) {
    EXPECT_TRUE(page.waitFor(ready, 1min)) << ready;
    shown = now();
  });
  return shown - start;
}

TEST(Bench, KeptQueueStart) {
  const auto files = keptFiles();
  std::vector<double> empty;
  for (int i = 0; i < kStarts; ++i) {
    std::filesystem::remove(e2e::fixtures::keptQueueFile());
    empty.push_back(startUntil("document.querySelector('.queuePanel') !== null"));
  }
  // The first run analyses the queue, keeps it and its analyses.
  runFreshPlayer([&](e2e::Page& page) {
    settle();
    std::vector<std::string> args = {"queue"};
    args.insert(args.end(), files.begin(), files.end());
    ASSERT_EQ(e2e::launch(args, music()), 0);
    ASSERT_TRUE(page.waitFor(kAllLengthsShown, 10min));
  });
  std::vector<double> kept;
  const auto decodedBefore = gtk::testing::filesDecoded();
  for (int i = 0; i < kStarts; ++i) kept.push_back(startUntil(kAllLengthsShown));
  std::printf("empty-start-ms %.1f\nkept-start-ms %.1f\nkept-start-files-decoded %lu\n",
              median(empty), median(kept), gtk::testing::filesDecoded() - decodedBefore);
}

}  // namespace
}  // namespace quorl::bench
