/*
 * Turns one analyser frame, or the lack of one, into plain shapes scaled to a w by h box.
 * liveShapes picks a builder by picture, which fills either the bars or the trace and leaves the
 * other empty. The bar builders thin the frequency values through sampled, while the scope plots
 * each time-domain sample. No state is kept between calls.
 */
#include "lib/visualizer_picture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace quorl {
namespace {

constexpr Colour rgba(int red, int green, int blue, double alpha) {
  return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

constexpr Colour kIdleColour = rgba(245, 158, 11, 0.22);
constexpr Colour kScopeColour = rgba(245, 158, 11, 0.95);
// Amber first, then green, in turn.
constexpr std::array<Colour, 2> kBarColours = {rgba(245, 158, 11, 0.86), rgba(34, 197, 94, 0.82)};

// Every step-th value of `values`, count of them, each as a share of full scale.
template <std::size_t N>
double sampled(const std::array<std::uint8_t, N>& values, std::size_t count, std::size_t i) {
  // The division rounds down, and the floor of 1 keeps a short array from giving step 0. For
  // example, 128 values for 28 bars give step 4, and the last bar reads index 108. With fewer
  // values than bars, those past the end read as 0.
  const std::size_t step = std::max<std::size_t>(1, N / count);
  const std::size_t at = i * step;
  return at < N ? values[at] / 255.0 : 0.0;
}

void addBars(VisualizerShapes& shapes, const AnalyserFrame& frame, double w, double h) {
  constexpr std::size_t count = 28;
  const double slot = w / count;
  for (std::size_t i = 0; i < count; ++i) {
    const double v = sampled(frame.frequency, count, i);
    const double height = std::max(6.0, v * h);
    // A box 560 wide gives slots of 20, so bars are 12 wide and start 4 into their slot.
    // Subtracting the height from h stands them on the bottom edge.
    shapes.bars.push_back({static_cast<double>(i) * slot + 4, h - height, std::max(4.0, slot - 8),
                           height, kBarColours[i % 2]});
  }
}

void addSpectrum(VisualizerShapes& shapes, const AnalyserFrame& frame, double w, double h) {
  constexpr std::size_t count = 72;
  const double slot = w / count;
  for (std::size_t i = 0; i < count; ++i) {
    const double v = sampled(frame.frequency, count, i);
    const double height = std::max(3.0, v * h * 0.92);
    // From v = 0 to 1 the hue runs from 38 to 116 and the lightness from 52 to 70.
    shapes.bars.push_back({static_cast<double>(i) * slot + 1, h - height, std::max(2.0, slot - 3),
                           height, hsla(38 + v * 78, 92, 52 + v * 18, 0.9)});
  }
}

void addScope(VisualizerShapes& shapes, const AnalyserFrame& frame, double w, double h) {
  Trace trace{{}, kScopeColour, 2};
  const std::span samples(frame.timeDomain);
  // Dividing by the last index rather than the count puts the final point exactly on w.
  const double last = static_cast<double>(samples.size() - 1);
  trace.points.reserve(samples.size());
  for (std::size_t k = 0; k < samples.size(); ++k) {
    trace.points.push_back({static_cast<double>(k) / last * w, samples[k] / 255.0 * h});
  }
  shapes.trace = std::move(trace);
}

}  // namespace

Colour hsla(double hue, double saturation, double lightness, double alpha) {
  // CSS Color 4's conversion: hue in degrees, the others as percentages.
  const double s = std::clamp(saturation / 100, 0.0, 1.0);
  const double l = std::clamp(lightness / 100, 0.0, 1.0);
  // Adding 360 before the second fmod brings negative hues into range: -30 becomes 330.
  const double h = std::fmod(std::fmod(hue, 360) + 360, 360);
  const auto channel = [&](double n) {
    const double k = std::fmod(n + h / 30, 12);
    const double a = s * std::min(l, 1 - l);
    return l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
  };
  return {channel(0), channel(8), channel(4), std::clamp(alpha, 0.0, 1.0)};
}

VisualizerShapes idleShapes(double w, double h) {
  VisualizerShapes shapes{kVisualizerBackdrop, {}, Trace{{}, kIdleColour, 2}};
  // The last point falls short of w: at w = 100 it is at 90.
  for (double x = 0; x < w; x += 10)
    shapes.trace->points.push_back({x, h * 0.5 + std::sin(x * 0.04) * 8});
  return shapes;
}

VisualizerShapes liveShapes(VisualizerPicture picture, const AnalyserFrame& frame, double w,
                            double h) {
  VisualizerShapes shapes{kVisualizerBackdrop, {}, std::nullopt};
  switch (picture) {
    case VisualizerPicture::Scope:
      addScope(shapes, frame, w, h);
      break;
    case VisualizerPicture::Bars:
      addBars(shapes, frame, w, h);
      break;
    case VisualizerPicture::Spectrum:
      addSpectrum(shapes, frame, w, h);
      break;
  }
  return shapes;
}

}  // namespace quorl
