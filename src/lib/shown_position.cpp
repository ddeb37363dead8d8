#include "lib/shown_position.h"

#include <algorithm>
#include <cmath>

#include "lib/peaks.h"

namespace quorl {

ShownPosition shownPosition(double seconds, std::optional<double> duration) {
  // A position the label cannot show reads as the start, as the label reads it.
  const double at = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  ShownPosition shown{static_cast<long long>(std::min(at, 1e15)), 0};
  if (duration && std::isfinite(*duration) && *duration > 0) {
    const double progress = std::min(1.0, at / *duration);
    // Bar i is played once (i + 0.5) / count <= progress.
    shown.playedBars =
        std::min(kPeakCount, static_cast<std::size_t>(std::floor(progress * kPeakCount + 0.5)));
  }
  return shown;
}

}  // namespace quorl
