#include "lib/analyser_frame.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace quorl {
namespace {

// The Blackman window with alpha 0.16, made once.
const std::array<double, kAnalyserFftSize>& blackmanWindow() {
  static const auto window = [] {
    constexpr double alpha = 0.16;
    constexpr double a0 = (1 - alpha) / 2, a1 = 0.5, a2 = alpha / 2;
    std::array<double, kAnalyserFftSize> values{};
    for (std::size_t n = 0; n < kAnalyserFftSize; ++n) {
      const double x = static_cast<double>(n) / kAnalyserFftSize;
      values[n] =
          a0 - a1 * std::cos(2 * std::numbers::pi * x) + a2 * std::cos(4 * std::numbers::pi * x);
    }
    return values;
  }();
  return window;
}

// floor(value), limited to a byte; a value that is not a number counts as the bottom.
std::uint8_t toByte(double value) {
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return static_cast<std::uint8_t>(value);
}

std::uint8_t frequencyByte(float magnitude) {
  // A silent bin is minus infinity decibels, the bottom of the range.
  if (!(magnitude > 0)) return 0;
  const double decibels = 20 * std::log10(static_cast<double>(magnitude));
  return toByte(255 / (kAnalyserMaxDecibels - kAnalyserMinDecibels) *
                (decibels - kAnalyserMinDecibels));
}

std::uint8_t timeDomainByte(float sample) {
  // A broken sample is drawn as silence rather than at an edge.
  if (std::isnan(sample)) return 128;
  // The sum in single precision, as WebKit's node makes it: a sample a hair below zero is silence.
  return toByte(128 * static_cast<double>(1.0f + sample));
}

}  // namespace

float downmixToMono(std::span<const float> frame) {
  if (frame.size() == 2) return 0.5f * (frame[0] + frame[1]);
  float sum = 0;
  for (const float sample : frame) sum += sample;
  return frame.empty() ? 0.0f : sum / static_cast<float>(frame.size());
}

Analyser::Analyser(AnalyserTransform transform) : transform_(std::move(transform)) {}

AnalyserFrame Analyser::frame(const AnalyserBlock& block) {
  AnalyserFrame frame;
  for (std::size_t n = 0; n < kAnalyserFftSize; ++n) frame.timeDomain[n] = timeDomainByte(block[n]);

  const auto& window = blackmanWindow();
  AnalyserBlock windowed;
  for (std::size_t n = 0; n < kAnalyserFftSize; ++n) {
    windowed[n] = block[n] * static_cast<float>(window[n]);
  }
  AnalyserSpectrum spectrum{};
  transform_(windowed, spectrum);

  for (std::size_t k = 0; k < kAnalyserBinCount; ++k) {
    const double magnitude = std::abs(std::complex<double>(spectrum[k])) / kAnalyserFftSize;
    float smoothed = static_cast<float>(kAnalyserSmoothing * smoothed_[k] +
                                        (1 - kAnalyserSmoothing) * magnitude);
    // One broken block must not poison every frame after it.
    if (!std::isfinite(smoothed)) smoothed = 0;
    smoothed_[k] = smoothed;
    frame.frequency[k] = frequencyByte(smoothed);
  }
  return frame;
}

}  // namespace quorl
