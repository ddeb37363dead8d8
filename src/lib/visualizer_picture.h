#pragma once

// The visualizer's picture as shapes in CSS pixels: the idle line while nothing plays, or the
// chosen picture of one analyser frame. The window draws the shapes; nothing here knows how.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "lib/analyser_frame.h"
#include "lib/argument_fields.h"

namespace quorl {

// "waveform" is the scope and "bars" the bars; the page sends every other mode as the spectrum.
enum class VisualizerPicture { Spectrum, Bars, Scope };
template <>
struct LiteralsOf<VisualizerPicture> {
  static constexpr std::array<std::string_view, 3> value = {"spectrum", "bars", "waveform"};
};

// Straight sRGB, each channel 0 to 1.
struct Colour {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const Colour&) const = default;
};

// The CSS colour hsla(hue, saturation %, lightness %, alpha).
Colour hsla(double hue, double saturation, double lightness, double alpha);

struct Rectangle {
  double x = 0, y = 0, width = 0, height = 0;
  Colour colour;
  bool operator==(const Rectangle&) const = default;
};

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// One stroked path through its points, joined by straight lines.
struct Trace {
  std::vector<Point> points;
  Colour colour;
  double lineWidth = 2;
};

// What one frame shows of a w by h box: its backdrop, then the bars or the trace over it.
struct VisualizerShapes {
  Colour backdrop;
  std::vector<Rectangle> bars;
  std::optional<Trace> trace;
};

// The backdrop over the canvas colour #060808: rgba(6, 8, 8, 0.82) laid on it is that colour again.
inline constexpr Colour kVisualizerBackdrop{6 / 255.0, 8 / 255.0, 8 / 255.0, 1};

// The faint, still sine line: nothing plays, or nothing has been heard since the picture changed.
VisualizerShapes idleShapes(double w, double h);
// The picture of `frame`.
VisualizerShapes liveShapes(VisualizerPicture picture, const AnalyserFrame& frame, double w,
                            double h);

}  // namespace quorl
