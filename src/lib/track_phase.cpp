/*
 * Works out a track's next phase from its present one and a cue alone, keeping no state, so
 * storing the answer is left to the caller.
 */
#include "lib/track_phase.h"

namespace quorl {

std::optional<TrackPhase> after(TrackPhase phase, TrackCue cue) {
  using enum TrackPhase;
  // Failed is final: tested ahead of the switch, so not even Built leads out of it.
  if (phase == Failed) return std::nullopt;
  switch (cue) {
    case TrackCue::Built:
      return Loading;
    case TrackCue::Failed:
      return Failed;
    case TrackCue::Prerolled:
      if (phase == Loading || phase == Returning) return Standing;
      // A restart takes two prerolls: this one to Returning, the next to Standing.
      if (phase == Restarting) return Returning;
      return std::nullopt;
    case TrackCue::Held:
      return phase == Standing ? std::optional(HeldAtReady) : std::nullopt;
    case TrackCue::Played:
      return phase == HeldAtReady ? std::optional(Returning) : std::nullopt;
    case TrackCue::Restarted:
      return phase == Standing || phase == Returning ? std::optional(Restarting) : std::nullopt;
  }
  return std::nullopt;
}

bool prerolled(TrackPhase phase) {
  return phase == TrackPhase::Standing || phase == TrackPhase::HeldAtReady ||
         phase == TrackPhase::Returning;
}

}  // namespace quorl
