#include "lib/shown_position.h"

#include <gtest/gtest.h>

#include <limits>

#include "lib/peaks.h"

namespace quorl {
namespace {

// The page's own rules: the label shows the whole second, and bar i of 96 shows played once
// (i + 0.5) / 96 of the track has played.
TEST(ShownPosition, IsTheLabelsSecondAndTheBarsPlayedAsThePageShowsThem) {
  static_assert(kPeakCount == 96);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double seconds;
    std::optional<double> duration;
    ShownPosition shown;
  } cases[] = {
      {0, 96, {0, 0}},
      {0.49, 96, {0, 0}},
      {0.5, 96, {0, 1}},  // the first bar's middle
      {1.99, 96, {1, 2}},
      {2.5, 96, {2, 3}},
      {95.6, 96, {95, 96}},
      {120, 96, {120, 96}},  // past the end, every bar and no more
      {30, std::nullopt, {30, 0}},
      {30, 0, {30, 0}},
      {30, nan, {30, 0}},
      {-3, 96, {0, 0}},
      {nan, 96, {0, 0}},
      {std::numeric_limits<double>::infinity(), 96, {0, 0}},
  };
  for (const auto& [seconds, duration, shown] : cases) {
    const auto got = shownPosition(seconds, duration);
    EXPECT_EQ(got.second, shown.second) << seconds;
    EXPECT_EQ(got.playedBars, shown.playedBars) << seconds;
  }
}

}  // namespace
}  // namespace quorl
