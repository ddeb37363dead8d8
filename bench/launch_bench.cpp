// A launch that names a file, with nothing running: from exec of `quorl-player song.flac` to the
// file's first sound on the null sink's monitor, against gst-launch-1.0 playing the same file
// through playbin to the same sink. Prints medians as "key value" lines for measure.sh.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../tests/e2e/fixtures.h"
#include "../tests/e2e/player_harness.h"
#include "sound_changes.h"
#include "timed_recording.h"
#include "tracks.h"
#include "usage.h"

namespace quorl::bench {
namespace {

using namespace std::chrono_literals;
using e2e::fixtures::music;

// Starts `command` in silence and answers the milliseconds from its exec to its first sound;
// nothing when none was heard within 20 s. The program is ended once heard.
std::optional<double> timeToSound(const std::vector<std::string>& command) {
  TimedRecording recording;
  // The recording runs before the exec, so the first sound is placed on its clock.
  const auto ready = Clock::now() + 5s;
  while (recording.samples().size() < 100 * kMillisecond && Clock::now() < ready) rest(10ms);
  const auto issued = Clock::now();
  const GPid pid = startQuietly(command, music());
  EXPECT_GT(pid, 0) << command.front();
  std::optional<std::size_t> heard;
  while (!heard && Clock::now() < issued + 20s) {
    rest(20ms);
    heard = becameAudible(recording.samples(), recording.sampleAt(issued));
  }
  ::kill(pid, SIGTERM);
  e2e::waitForExit(pid);
  if (!heard) return std::nullopt;
  return std::chrono::duration<double, std::milli>(recording.timeOf(*heard) - issued).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

TEST(Bench, LaunchHeard) {
  const auto song = music() / "song.flac";
  makeTrack(song, 20, {"flacenc"});
  const char* runs = std::getenv("QUORL_BENCH_RUNS");
  const int count = runs ? std::max(1, std::atoi(runs)) : 7;
  const auto reference =
      std::vector<std::string>{"gst-launch-1.0", "-q", "playbin", "uri=file://" + song.string()};
  const auto player = std::vector<std::string>{e2e::playerExecutable().string(), song.string()};
  // One start of each first, so both find the same warm caches.
  for (const auto* command : {&reference, &player}) {
    std::filesystem::remove(e2e::fixtures::keptQueueFile());
    ASSERT_TRUE(timeToSound(*command)) << command->front() << " was never heard";
  }
  std::vector<double> players, references;
  for (int i = 0; i < count; ++i) {
    // Each launch is a first one: a queue kept by the one before would come back with it.
    std::filesystem::remove(e2e::fixtures::keptQueueFile());
    if (const auto heard = timeToSound(player)) players.push_back(*heard);
    if (const auto heard = timeToSound(reference)) references.push_back(*heard);
  }
  ASSERT_FALSE(players.empty());
  ASSERT_FALSE(references.empty());
  std::printf("player-file-heard-ms %.1f\n", median(players));
  std::printf("playbin-file-heard-ms %.1f\n", median(references));
}

}  // namespace
}  // namespace quorl::bench
