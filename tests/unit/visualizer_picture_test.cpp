/*
 * Checks the shapes computed for the visualizer as plain numbers, without drawing anything.
 * Synthetic analyser frames go into liveShapes, and the bars or the trace that come out are
 * compared with positions worked out by hand; idleShapes needs no frame. Widths are picked so that
 * each band or bar gets a round 10 pixels.
 */
#include "lib/visualizer_picture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorl {
namespace {

constexpr Colour rgba(int red, int green, int blue, double alpha) {
  return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

// Channels are compared with a tolerance because they come out of floating-point divisions and hue
// arithmetic.
void expectColour(const Colour& actual, const Colour& expected) {
  EXPECT_NEAR(actual.red, expected.red, 1e-9);
  EXPECT_NEAR(actual.green, expected.green, 1e-9);
  EXPECT_NEAR(actual.blue, expected.blue, 1e-9);
  EXPECT_NEAR(actual.alpha, expected.alpha, 1e-9);
}

// 128 is the middle of the byte range, so the waveform is flat, while the one chosen bin is at its
// full 255.
AnalyserFrame frameWithBin(std::size_t bin) {
  AnalyserFrame frame;
  frame.timeDomain.fill(128);
  frame.frequency[bin] = 255;
  return frame;
}

// At 95 pixels wide the points fall at 0, 10, up to 90, which makes ten. The last has the phase 90
// * 0.04 = 3.6, so it lies at about 46.5, a little above the middle at 50.
TEST(VisualizerPicture, TheIdleLineIsAFaintSineEvery10PixelsAcrossTheMiddle) {
  const auto shapes = idleShapes(95, 100);
  expectColour(shapes.backdrop, rgba(6, 8, 8, 1));
  EXPECT_TRUE(shapes.bars.empty());
  ASSERT_TRUE(shapes.trace);
  ASSERT_EQ(shapes.trace->points.size(), 10u);
  EXPECT_EQ(shapes.trace->points[0], (Point{0, 50}));
  EXPECT_EQ(shapes.trace->points[9].x, 90);
  EXPECT_NEAR(shapes.trace->points[9].y, 50 + std::sin(3.6) * 8, 1e-10);
  expectColour(shapes.trace->colour, rgba(245, 158, 11, 0.22));
  EXPECT_EQ(shapes.trace->lineWidth, 2);
}

TEST(VisualizerPicture, TheSpectrumHas72BandsFromEvery14thBinAmberWhenQuietGreenWhenFull) {
  // Bin 14 feeds band 1, as 14 / 14 = 1. That full band takes 92% of the height, 184 of 200, so
  // its top is at 16; the quiet band 0 keeps a minimum of 3 pixels and starts at 197.
  const auto shapes = liveShapes(VisualizerPicture::Spectrum, frameWithBin(14), 720, 200);
  ASSERT_EQ(shapes.bars.size(), 72u);
  EXPECT_EQ(shapes.bars[0].x, 1);
  EXPECT_EQ(shapes.bars[0].width, 7);
  EXPECT_EQ(shapes.bars[0].height, 3);
  EXPECT_EQ(shapes.bars[0].y, 197);
  expectColour(shapes.bars[0].colour, hsla(38, 92, 52, 0.9));
  EXPECT_EQ(shapes.bars[1].x, 11);
  EXPECT_NEAR(shapes.bars[1].height, 184, 1e-9);
  EXPECT_NEAR(shapes.bars[1].y, 16, 1e-9);
  expectColour(shapes.bars[1].colour, hsla(116, 92, 70, 0.9));
  EXPECT_FALSE(shapes.trace);
}

TEST(VisualizerPicture, The28BarsTakeEvery36thBinAmberFirstAtLeast6PixelsHigh) {
  // Bin 36 feeds bar 1, which fills all 200 pixels from y 0; bar 0 is held at 6 and so starts at
  // 194.
  const auto shapes = liveShapes(VisualizerPicture::Bars, frameWithBin(36), 280, 200);
  ASSERT_EQ(shapes.bars.size(), 28u);
  EXPECT_EQ(shapes.bars[0], (Rectangle{4, 194, 4, 6, rgba(245, 158, 11, 0.86)}));
  EXPECT_EQ(shapes.bars[1], (Rectangle{14, 0, 4, 200, rgba(34, 197, 94, 0.82)}));
}

TEST(VisualizerPicture, TheScopeRunsThroughAll2048SamplesEdgeToEdge) {
  // Only the flat waveform matters here. A sample's y is its value / 255 of the height, so 128
  // gives about 100.4 and the 255 put last lands on the bottom edge. For that last point to reach
  // x 720, the 2048 points are 720 / 2047 apart.
  auto frame = frameWithBin(0);
  frame.timeDomain.back() = 255;
  const auto shapes = liveShapes(VisualizerPicture::Scope, frame, 720, 200);
  ASSERT_TRUE(shapes.trace);
  ASSERT_EQ(shapes.trace->points.size(), 2048u);
  EXPECT_EQ(shapes.trace->points.front(), (Point{0, 128.0 / 255 * 200}));
  EXPECT_EQ(shapes.trace->points.back(), (Point{720, 200}));
  expectColour(shapes.trace->colour, rgba(245, 158, 11, 0.95));
  EXPECT_TRUE(shapes.bars.empty());
}

// The conversion of CSS Color 4, at the hues the spectrum runs through and at the edges.
TEST(VisualizerPicture, HslaGivesTheColoursABrowserDoes) {
  // For hue 38 the chroma term is 0.92 * min(0.52, 0.48) = 0.4416, so red is 0.52 + 0.4416 =
  // 0.9616 and blue 0.52 - 0.4416 = 0.0784. Hue 480 is 120 after one turn, and without saturation
  // the hue has no effect.
  const struct {
    double hue, saturation, lightness;
    Colour expected;
  } cases[] = {
      {38, 92, 52, {0.9616, 0.63776, 0.0784, 0.9}},
      {116, 92, 70, {0.4608, 0.976, 0.4240, 0.9}},
      {0, 100, 50, {1, 0, 0, 0.9}},
      {480, 100, 50, {0, 1, 0, 0.9}},  // hues wrap around
      {200, 0, 30, {0.3, 0.3, 0.3, 0.9}},
  };
  for (const auto& c : cases) {
    // The expectations sit in expectColour, so without this trace a failure would not say which
    // hue it belongs to.
    SCOPED_TRACE(c.hue);
    expectColour(hsla(c.hue, c.saturation, c.lightness, 0.9), c.expected);
  }
}

}  // namespace
}  // namespace quorl
