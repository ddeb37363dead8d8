#include "lib/loudness_gain.h"

#include <algorithm>
#include <cmath>

namespace quorl {
namespace {

// The lowest gain taken from a tag, as GStreamer's own ReplayGain element bounds it.
constexpr double kMostCut = -60;

std::optional<double> finite(std::optional<double> value) {
  return value && std::isfinite(*value) ? value : std::nullopt;
}

}  // namespace

double evenedGain(LoudnessMode mode, const ReplayGain& tags, std::optional<double> measuredPeak) {
  if (mode == LoudnessMode::Off) return 1;
  const auto track = finite(tags.track);
  const auto album = finite(tags.album);
  const auto chosen =
      mode == LoudnessMode::Album ? (album ? album : track) : (track ? track : album);
  if (!chosen) return 1;
  // The headroom the track's own loudest sample leaves; none while it is not known.
  double most = 0;
  if (measuredPeak && std::isfinite(*measuredPeak) && *measuredPeak > 0) {
    most = std::clamp(-20 * std::log10(*measuredPeak), 0.0, kMostReplayGainBoost);
  } else if (measuredPeak && *measuredPeak == 0) {
    most = kMostReplayGainBoost;  // silence clips at no gain
  }
  return std::pow(10, std::clamp(*chosen, kMostCut, most) / 20);
}

}  // namespace quorl
