// Silence at the join of two tracks: two files cut from one sine, played one after the other by the
// running player with the purr off, recorded from the null sink's monitor; against the same two
// files played by gst-launch-1.0 one process after the other, as a player that opens the next file
// only once the first has ended would play them. Prints "key value" lines for measure.sh.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../tests/e2e/fixtures.h"
#include "../tests/e2e/player_harness.h"
#include "../tests/e2e/sound.h"
#include "../tests/e2e/split_tone.h"
#include "fresh_player.h"

namespace quorl::bench {
namespace {

using namespace std::chrono_literals;
using e2e::fixtures::music;
namespace sound = e2e::sound;

void report(const char* key, const sound::Join& join) {
  ASSERT_GT(join.span, sound::kSplitAtSample + sound::kRate / 10)
      << key << ": the recording does not hold the join";
  std::printf("%s %zu\n", key, join.insertedSilence);
}

TEST(JoinBench, SilenceInsertedBetweenTwoTracks) {
  const auto tone = sound::splitTone(6);
  const auto first = music() / "first.wav", second = music() / "second.wav";
  e2e::fixtures::writeFile(first, tone.first);
  e2e::fixtures::writeFile(second, tone.second);

  runFreshPlayer([&](e2e::Page& page) {
    sound::Recording recording;
    ASSERT_EQ(e2e::launch({"first.wav", "second.wav"}, music()), 0);
    ASSERT_TRUE(e2e::fixtures::waitUntil(page, "window.player().current === 'second.wav'", 30s));
    ASSERT_TRUE(e2e::fixtures::waitUntil(page, "await window.advancing()"));
    // Before the second file ends and the queue starts over.
    ASSERT_EQ(e2e::launch({"pause"}, music()), 0);
    ASSERT_TRUE(e2e::fixtures::waitUntil(page, "window.player().paused"));
    report("player-join-silence", sound::examineJoin(recording.stop()));
  });

  sound::Recording recording;
  for (const auto& file : {first, second}) {
    ASSERT_TRUE(e2e::fixtures::gstLaunch(
        {"filesrc", "location=" + file.string(), "!", "wavparse", "!", "pulsesink"}));
  }
  report("reference-join-silence", sound::examineJoin(recording.stop()));
}

}  // namespace
}  // namespace quorl::bench
