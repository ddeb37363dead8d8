#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace quorl {

// The visualizer's analyser: what a Web Audio AnalyserNode with fftSize 2048 and
// smoothingTimeConstant 0.84 (the other settings at their defaults) gives for the same samples.
inline constexpr std::size_t kAnalyserFftSize = 2048;
inline constexpr std::size_t kAnalyserBinCount = kAnalyserFftSize / 2;
inline constexpr double kAnalyserSmoothing = 0.84;
inline constexpr double kAnalyserMinDecibels = -100;
inline constexpr double kAnalyserMaxDecibels = -30;

// The bytes the page draws: getByteFrequencyData and getByteTimeDomainData.
struct AnalyserFrame {
  std::array<std::uint8_t, kAnalyserBinCount> frequency{};
  std::array<std::uint8_t, kAnalyserFftSize> timeDomain{};

  bool operator==(const AnalyserFrame&) const = default;
};

// The most recent kAnalyserFftSize mono samples, oldest first.
using AnalyserBlock = std::array<float, kAnalyserFftSize>;
using AnalyserSpectrum = std::array<std::complex<float>, kAnalyserBinCount>;

// A forward transform without scaling: spectrum[k] = sum over n of block[n] * e^(-2 pi i k n / N),
// for the bins below Nyquist. The platform brings a fast one; a test may bring any.
using AnalyserTransform =
    std::function<void(const AnalyserBlock& block, AnalyserSpectrum& spectrum)>;

// One mono sample from one frame's samples, a sample per channel, down-mixed as Web Audio mixes
// to one speaker: stereo by 0.5 * (L + R), any other count by the mean of its channels.
float downmixToMono(std::span<const float> frame);

// Keeps the smoothed magnitudes between frames, as the node keeps them between reads, so each
// frame leans on the ones before it.
class Analyser {
 public:
  explicit Analyser(AnalyserTransform transform);

  // The frame for `block`; advances the smoothing.
  AnalyserFrame frame(const AnalyserBlock& block);

 private:
  AnalyserTransform transform_;
  std::array<float, kAnalyserBinCount> smoothed_{};
};

}  // namespace quorl
