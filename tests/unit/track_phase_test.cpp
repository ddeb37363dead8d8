#include "lib/track_phase.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quorl {
namespace {

using enum TrackPhase;

// The lives a track leads, cue by cue: loaded and played, held at READY and played again, stood
// still and built afresh, given up.
TEST(TrackPhase, EachCueMovesTheTrackAlongItsLife) {
  struct Life {
    const char* name;
    std::vector<TrackCue> cues;
    std::vector<TrackPhase> phases;
  };
  const Life lives[] = {
      {"loaded", {TrackCue::Prerolled}, {Standing}},
      {"held and played",
       {TrackCue::Prerolled, TrackCue::Held, TrackCue::Played, TrackCue::Prerolled},
       {Standing, HeldAtReady, Returning, Standing}},
      {"restarted while it plays",
       {TrackCue::Prerolled, TrackCue::Restarted, TrackCue::Prerolled, TrackCue::Prerolled},
       {Standing, Restarting, Returning, Standing}},
      {"restarted on its way back",
       {TrackCue::Prerolled, TrackCue::Held, TrackCue::Played, TrackCue::Restarted},
       {Standing, HeldAtReady, Returning, Restarting}},
      {"built again after its end", {TrackCue::Prerolled, TrackCue::Built}, {Standing, Loading}},
      {"given up while loading", {TrackCue::Failed}, {Failed}},
      {"given up while restarting",
       {TrackCue::Prerolled, TrackCue::Restarted, TrackCue::Failed},
       {Standing, Restarting, Failed}},
  };
  for (const auto& life : lives) {
    auto phase = Loading;
    for (std::size_t i = 0; i < life.cues.size(); ++i) {
      const auto next = after(phase, life.cues[i]);
      ASSERT_TRUE(next.has_value()) << life.name << ", cue " << i;
      phase = *next;
      EXPECT_EQ(phase, life.phases[i]) << life.name << ", cue " << i;
    }
  }
}

// A cue that does not apply leaves the track where it is: nothing held but a prerolled track,
// nothing restarted that is not prerolled, nothing moves a track given up.
TEST(TrackPhase, ACueThatDoesNotApplyMovesNothing) {
  struct Case {
    TrackPhase phase;
    TrackCue cue;
  };
  const Case cases[] = {
      {Loading, TrackCue::Held},          {Loading, TrackCue::Played},
      {Loading, TrackCue::Restarted},     {Restarting, TrackCue::Restarted},
      {Restarting, TrackCue::Held},       {HeldAtReady, TrackCue::Prerolled},
      {HeldAtReady, TrackCue::Restarted}, {HeldAtReady, TrackCue::Held},
      {Standing, TrackCue::Played},       {Returning, TrackCue::Held},
      {Failed, TrackCue::Built},          {Failed, TrackCue::Prerolled},
      {Failed, TrackCue::Failed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(after(c.phase, c.cue), std::nullopt)
        << static_cast<int>(c.phase) << " " << static_cast<int>(c.cue);
  }
}

TEST(TrackPhase, OnlyAPipelineThatHasPrerolledStandsSomewhere) {
  for (auto phase : {Standing, HeldAtReady, Returning}) EXPECT_TRUE(prerolled(phase));
  for (auto phase : {Loading, Restarting, Failed}) EXPECT_FALSE(prerolled(phase));
}

}  // namespace
}  // namespace quorl
