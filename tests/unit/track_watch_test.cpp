#include "lib/track_watch.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quorl {
namespace {

using namespace std::chrono_literals;

// A track asked to play that stands still is shown paused, then given a fresh sound output once,
// and given up only when that did not move it either; one loading or seeking is only given up.
TEST(TrackWatch, AStandingTrackIsShownStalledRestartedOnceThenGivenUp) {
  const EngineTimings timings;
  struct Case {
    std::chrono::microseconds waited;
    bool playing;
    bool mayRestart;
    WatchStep step;
  };
  const Case cases[] = {
      {500ms, true, true, WatchStep::Wait},
      {1500ms, true, true, WatchStep::ShowStalled},
      {3500ms, true, true, WatchStep::Restart},
      {3500ms, true, false, WatchStep::ShowStalled},  // restarted already, or handing over
      {7900ms, true, false, WatchStep::ShowStalled},
      {8100ms, true, false, WatchStep::GiveUp},
      {8100ms, true, true, WatchStep::GiveUp},
      {3500ms, false, true, WatchStep::Wait},  // paused, or loading while paused
      {8100ms, false, false, WatchStep::GiveUp},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(watchStep(timings, {c.waited, c.playing, c.mayRestart}), c.step)
        << c.waited.count() << " us, playing " << c.playing << ", may restart " << c.mayRestart;
  }
}

// The restart comes before the stall would be given up, and after it is shown.
TEST(TrackWatch, TheDefaultTimingsRestartBetweenShowingAndGivingUp) {
  const EngineTimings timings;
  EXPECT_LT(timings.stalledAfter, timings.restartAfter);
  EXPECT_LT(timings.restartAfter, timings.noProgressLimit);
  EXPECT_LT(timings.tick, timings.stalledAfter);
}

}  // namespace
}  // namespace quorl
