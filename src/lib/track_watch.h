#pragma once

#include <chrono>

namespace quorl {

// A track that has not become ready, a seek that has not ended, or a stream whose position or
// samples have not moved for this long will not.
inline constexpr std::chrono::seconds kNoProgressTime{8};

// How long the engine waits on a track before it acts. Tests give short ones.
struct EngineTimings {
  // How often a playing track's position is reported, and the watchdog looks.
  std::chrono::milliseconds tick{250};
  // Asked to play and not moving for this long, a track is shown paused until it moves again.
  std::chrono::milliseconds stalledAfter{1000};
  // Still not moving after this long, its sound output is made afresh where it stands, once: the
  // sound server now and then leaves a stream it was given never started again, and only a new
  // stream plays.
  std::chrono::milliseconds restartAfter{3000};
  // A track that has not prerolled, a seek that has not ended, or playback that has not moved
  // for this long (from the restart, if it had one) is given up.
  std::chrono::milliseconds noProgressLimit{kNoProgressTime};
  // A track that waits this long prerolled and never played is held at READY.
  std::chrono::milliseconds holdAtReadyAfter{1000};
};

// What the watchdog does at a tick, for a track that has waited `waited` since it last moved (or
// was loaded, sought or restarted).
enum class WatchStep { Wait, ShowStalled, Restart, GiveUp };

struct Watched {
  std::chrono::microseconds waited{0};
  // Asked to play, prerolled and not seeking: only then is standing still a stall.
  bool playing = false;
  // A restart is left for it: none since it last moved, and none while a next track is handed
  // over, whose stream the restart would lose.
  bool mayRestart = false;
};

WatchStep watchStep(const EngineTimings& timings, const Watched& track);

}  // namespace quorl
