#include "lib/trace_coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace quorl {
namespace {

// A mask of `width` by `height` with rows padded to a multiple of four, as cairo keeps them, and
// the padding marked so that a write past a row's end shows.
struct TestMask {
  TestMask(int width, int height)
      : stride((static_cast<std::size_t>(width) + 3) / 4 * 4),
        bytes(stride * static_cast<std::size_t>(height), 7),
        mask{bytes, width, height, stride} {}
  int at(int x, int y) const { return bytes[static_cast<std::size_t>(y) * stride + x]; }
  // The covered area in pixels.
  double area() const {
    double sum = 0;
    for (int y = 0; y < mask.height; ++y) {
      for (int x = 0; x < mask.width; ++x) sum += at(x, y) / 255.0;
    }
    return sum;
  }
  std::size_t stride;
  std::vector<std::uint8_t> bytes;
  AlphaMask mask;
};

Trace line(std::vector<Point> points, double width = 2) { return {std::move(points), {}, width}; }

TEST(TraceCoverage, ALevelLineCoversItsWidthExactlyWhereverItFalls) {
  const struct {
    double y;
    std::vector<int> rows;  // coverage of rows 8 to 12
  } cases[] = {
      {10, {0, 255, 255, 0, 0}},      // on a pixel edge: two whole rows
      {10.5, {0, 128, 255, 128, 0}},  // across a pixel's middle: half, whole, half
      {9.25, {191, 255, 64, 0, 0}},
  };
  for (const auto& [y, rows] : cases) {
    TestMask mask(10, 20);
    coverTrace(line({{0, y}, {10, y}}), 1, mask.mask);
    for (int x = 0; x < 10; ++x) {
      for (int row = 0; row < 5; ++row) {
        EXPECT_NEAR(mask.at(x, row + 8), rows[row], 1) << "y " << y << " x " << x << " row " << row;
      }
    }
    EXPECT_EQ(mask.at(0, 0), 0) << "what the trace misses is cleared";
    EXPECT_EQ(mask.bytes[10], 7) << "the padding after a row is not the mask's";
  }
}

// Any line, steep or shallow, covers its length times its width; ends are cut square.
TEST(TraceCoverage, ASlopedLineCoversItsLengthTimesItsWidth) {
  for (const double slope : {0.3, 1.0, 4.0, 25.0}) {
    TestMask mask(200, 400);
    const double run = 150 / std::sqrt(1 + slope * slope);
    const Point from{20, 50}, to{20 + run, 50 + run * slope};
    coverTrace(line({from, to}, 3), 1, mask.mask);
    EXPECT_NEAR(mask.area(), 150 * 3, 150 * 3 * 0.02) << "slope " << slope;
  }
}

TEST(TraceCoverage, PointsAndWidthAreScaledToDevicePixels) {
  TestMask once(40, 40), twice(80, 80);
  const auto trace = line({{2, 8}, {18, 8}});
  coverTrace(trace, 1, once.mask);
  coverTrace(trace, 2, twice.mask);
  EXPECT_NEAR(twice.area(), 4 * once.area(), 1);
  EXPECT_EQ(twice.at(10, 14), 255);
  EXPECT_EQ(twice.at(10, 13), 0);
}

// The scope's trace, a loud tone crossing the picture's rows many times, covers what a stroke
// does: the length of the path times its width, and nothing far from it.
TEST(TraceCoverage, ATraceOfManySegmentsCoversThePathAndNothingElse) {
  TestMask mask(700, 100);
  std::vector<Point> points;
  for (int k = 0; k < 2048; ++k) {
    points.push_back({k / 2047.0 * 700, 50 + 35 * std::sin(2 * std::numbers::pi * k * 20 / 2048)});
  }
  double length = 0;
  for (std::size_t k = 1; k < points.size(); ++k) {
    length += std::hypot(points[k].x - points[k - 1].x, points[k].y - points[k - 1].y);
  }
  coverTrace(line(points), 1, mask.mask);
  EXPECT_NEAR(mask.area(), 2 * length, 2 * length * 0.03);
  for (int x = 0; x < 700; ++x) {
    EXPECT_EQ(mask.at(x, 10), 0) << x;
    EXPECT_EQ(mask.at(x, 90), 0) << x;
  }
}

TEST(TraceCoverage, OddTracesAndMasksCoverNothingAndTouchNothingOutside) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double huge = 1e300;
  for (const auto& trace :
       {line({}), line({{5, 5}}), line({{5, 5}, {5, 5}}), line({{nan, 1}, {3, nan}}),
        line({{-huge, -huge}, {huge, huge}}, 0), line({{-50, -50}, {-10, -40}})}) {
    TestMask mask(10, 10);
    coverTrace(trace, 1, mask.mask);
    EXPECT_EQ(mask.area(), 0);
  }
  // A mask too short for its rows is left alone.
  std::vector<std::uint8_t> bytes(10, 7);
  coverTrace(line({{0, 1}, {10, 1}}), 1, {bytes, 10, 2, 10});
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(10, 7));
}

}  // namespace
}  // namespace quorl
