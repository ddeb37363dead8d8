#pragma once

#include <optional>

namespace quorl {

// Where a loaded track's pipeline stands in its life, one phase at a time. Whether it is asked to
// play, has ended or is seeking is told apart from this: those hold in more than one phase.
enum class TrackPhase {
  // Built, on its way to its first preroll.
  Loading,
  // Prerolled: paused or playing as asked.
  Standing,
  // Stopped back at READY while it waits to be played.
  HeldAtReady,
  // Prerolled again (from READY, or built afresh), on its way to where it stood, to be played on
  // from there unless paused meanwhile.
  Returning,
  // Built afresh where it stood still, on its way to its preroll.
  Restarting,
  // Given up: nothing more is asked of its pipeline.
  Failed,
};

// What moves a track from one phase to the next.
enum class TrackCue {
  // A pipeline is built for it.
  Built,
  // Its pipeline finished a preroll (and a seek, if one was asked).
  Prerolled,
  // Left waiting prerolled and never played, or ended.
  Held,
  // Asked to play while held.
  Played,
  // Stood still while asked to play: a pipeline is built afresh where it stood.
  Restarted,
  Failed,
};

// The phase `cue` moves a track in `phase` to; nothing when it does not apply there.
std::optional<TrackPhase> after(TrackPhase phase, TrackCue cue);

// Whether its pipeline has prerolled (and is not built afresh since): where it stands means
// something, and stopping it waits for no demuxer.
bool prerolled(TrackPhase phase);

}  // namespace quorl
