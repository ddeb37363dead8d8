/*
 * Tests the gravest step first, since a long wait can pass the lesser limits too.
 */
#include "lib/track_watch.h"

namespace quorl {

WatchStep watchStep(const EngineTimings& timings, const Watched& track) {
  if (track.waited > timings.noProgressLimit) return WatchStep::GiveUp;
  // Only giving up applies to a track not playing.
  if (!track.playing) return WatchStep::Wait;
  if (track.mayRestart && track.waited > timings.restartAfter) return WatchStep::Restart;
  if (track.waited > timings.stalledAfter) return WatchStep::ShowStalled;
  return WatchStep::Wait;
}

}  // namespace quorl
