#pragma once

#include <optional>

#include "lib/bridge_commands.h"

namespace quorl {

// The most a tag may raise a track, in dB: a quieter master is left a little quiet.
inline constexpr double kMostReplayGainBoost = 12;

// What a stream's ReplayGain tags say of it, in dB; each absent while it is not told.
struct ReplayGain {
  std::optional<double> track;
  std::optional<double> album;
};

// The factor a track's samples are multiplied by to even out its loudness as `mode` asks. A tag
// may lower a track as far as it says; it raises one only as far as the track's own loudest sample
// (`measuredPeak`, 0 to 1, from a decode of the whole file) stays within full scale, and never by
// more than kMostReplayGainBoost. The peak a tag claims is not taken: a hostile one would clip the
// track. Until the track is measured, it is not raised at all.
double evenedGain(LoudnessMode mode, const ReplayGain& tags, std::optional<double> measuredPeak);

}  // namespace quorl
