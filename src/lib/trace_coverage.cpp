#include "lib/trace_coverage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quorl {
namespace {

// Columns measured across each pixel. Eight give what cairo's stroke gives within a step or two
// of 255 but where lines meet at a sharp corner, at a quarter of its cost for a loud tone.
constexpr int kSamples = 8;

// The span of y one column crosses of whatever the trace covers there; empty while lo > hi.
struct Span {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
};

// Widens each column's span in `spans` by where the line from `from` to `to`, `halfWidth` to
// each side, crosses it. Column i stands at x = (i + 0.5) / kSamples. The line is where two
// bands meet, one `halfWidth` to each side of its direction and one across it from end to end,
// and a column crosses each band in a span whose ends move straight with x.
void coverSegment(Point from, Point to, double halfWidth, std::vector<Span>& spans) {
  if (to.x < from.x) std::swap(from, to);
  const double length = std::hypot(to.x - from.x, to.y - from.y);
  if (!(length > 0) || !std::isfinite(length)) return;
  const double along = (to.x - from.x) / length;  // at least 0
  const double rise = (to.y - from.y) / length;
  const double reach = halfWidth * std::abs(rise);
  const double columns = static_cast<double>(spans.size());
  const double first = std::max(0.0, std::ceil((from.x - reach) * kSamples - 0.5));
  const double last = std::min(columns - 1, std::floor((to.x + reach) * kSamples - 0.5));
  constexpr double kAll = std::numeric_limits<double>::infinity();
  for (double i = first; i <= last; ++i) {
    const double x = (i + 0.5) / kSamples - from.x;
    double lo = -kAll, hi = kAll;
    // Within halfWidth of the line through both ends.
    if (along > 0) {
      lo = (rise * x - halfWidth) / along;
      hi = (rise * x + halfWidth) / along;
    } else if (std::abs(x) > halfWidth) {
      continue;
    }
    // Between the two ends' square cuts.
    if (rise != 0) {
      const double start = -along * x / rise;
      const double end = (length - along * x) / rise;
      lo = std::max(lo, std::min(start, end));
      hi = std::min(hi, std::max(start, end));
    } else if (x < 0 || x > length) {
      continue;
    }
    if (lo > hi) continue;
    auto& span = spans[static_cast<std::size_t>(i)];
    span.lo = std::min(span.lo, from.y + lo);
    span.hi = std::max(span.hi, from.y + hi);
  }
}

}  // namespace

void coverTrace(const Trace& trace, double scale, const AlphaMask& mask) {
  if (mask.width <= 0 || mask.height <= 0 || mask.stride < static_cast<std::size_t>(mask.width) ||
      mask.bytes.size() < mask.stride * static_cast<std::size_t>(mask.height)) {
    return;
  }
  for (int y = 0; y < mask.height; ++y) {
    std::fill_n(mask.bytes.begin() + static_cast<std::ptrdiff_t>(mask.stride) * y, mask.width,
                std::uint8_t{0});
  }
  std::vector<Span> spans(static_cast<std::size_t>(mask.width) * kSamples);
  const double halfWidth = trace.lineWidth * scale / 2;
  for (std::size_t k = 1; k < trace.points.size(); ++k) {
    const auto& a = trace.points[k - 1];
    const auto& b = trace.points[k];
    coverSegment({a.x * scale, a.y * scale}, {b.x * scale, b.y * scale}, halfWidth, spans);
  }
  const double height = mask.height;
  std::vector<double> column(static_cast<std::size_t>(mask.height));
  for (int x = 0; x < mask.width; ++x) {
    std::fill(column.begin(), column.end(), 0.0);
    int top = mask.height, bottom = 0;
    for (int s = 0; s < kSamples; ++s) {
      const auto& span = spans[static_cast<std::size_t>(x) * kSamples + s];
      const double lo = std::max(0.0, span.lo);
      const double hi = std::min(height, span.hi);
      if (!(hi > lo)) continue;
      const int from = static_cast<int>(lo);
      const int to = static_cast<int>(std::ceil(hi));
      top = std::min(top, from);
      bottom = std::max(bottom, to);
      for (int row = from; row < to; ++row) {
        column[static_cast<std::size_t>(row)] +=
            std::min<double>(hi, row + 1) - std::max<double>(lo, row);
      }
    }
    for (int row = top; row < bottom; ++row) {
      const double covered = std::min(1.0, column[static_cast<std::size_t>(row)] / kSamples);
      mask.bytes[static_cast<std::size_t>(row) * mask.stride + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(std::lround(covered * 255));
    }
  }
}

}  // namespace quorl
