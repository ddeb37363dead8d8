#include "lib/peaks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorl {
namespace {

// Enough blocks for 1,024 a bar; at most 768 KiB however long the track.
constexpr std::size_t kMaxBlocks = kPeakCount * 1024;

// How each sample type is summed over a frame without overflow or rounding, and what one unit of
// that sum is on the scale where full scale is 1.
template <class Sample>
struct Magnitude;

template <>
struct Magnitude<float> {
  using Sum = double;
  static constexpr double kUnit = 1.0;
  // A NaN sample counts as silence.
  static Sum of(float sample) {
    return std::isnan(sample) ? 0.0 : std::fabs(static_cast<double>(sample));
  }
};

template <>
struct Magnitude<std::int16_t> {
  using Sum = std::int32_t;
  static constexpr double kUnit = 1.0 / 32768.0;
  static Sum of(std::int16_t sample) { return std::abs(static_cast<Sum>(sample)); }
};

template <>
struct Magnitude<std::int32_t> {
  using Sum = std::int64_t;
  static constexpr double kUnit = 1.0 / 2147483648.0;
  static Sum of(std::int32_t sample) { return std::abs(static_cast<Sum>(sample)); }
};

// The largest sum of one frame's magnitudes over `frames` frames. The channel count is a constant
// where it can be, so the common layouts compile to a loop without an inner one.
template <class Sample, unsigned Channels>
typename Magnitude<Sample>::Sum loudestSum(const Sample* samples, std::uint64_t frames,
                                           unsigned channels) {
  using M = Magnitude<Sample>;
  if constexpr (Channels != 0) channels = Channels;
  typename M::Sum loudest = 0;
  for (std::uint64_t i = 0; i < frames; ++i, samples += channels) {
    typename M::Sum sum = 0;
    for (unsigned c = 0; c < channels; ++c) sum += M::of(samples[c]);
    loudest = std::max(loudest, sum);
  }
  return loudest;
}

template <class Sample>
typename Magnitude<Sample>::Sum loudestSum(const Sample* samples, std::uint64_t frames,
                                           unsigned channels) {
  if (channels == 1) return loudestSum<Sample, 1>(samples, frames, channels);
  if (channels == 2) return loudestSum<Sample, 2>(samples, frames, channels);
  return loudestSum<Sample, 0>(samples, frames, channels);
}

}  // namespace

PeakAccumulator::PeakAccumulator() { loudestOfBlock_.reserve(kMaxBlocks); }

std::uint64_t peakBucketSize(std::uint64_t frames) {
  return std::max<std::uint64_t>(1, frames / kPeakCount);
}

void PeakAccumulator::add(std::span<const float> interleaved, unsigned channels) {
  addFrames(interleaved, channels);
}
void PeakAccumulator::add(std::span<const std::int16_t> interleaved, unsigned channels) {
  addFrames(interleaved, channels);
}
void PeakAccumulator::add(std::span<const std::int32_t> interleaved, unsigned channels) {
  addFrames(interleaved, channels);
}

// The frames go block by block: each block's loudest frame is found in one run over its frames.
template <class Sample>
void PeakAccumulator::addFrames(std::span<const Sample> interleaved, unsigned channels) {
  if (channels == 0) return;
  const std::uint64_t count = interleaved.size() / channels;
  // A frame's loudness is its sum times the share of one channel and of the unit.
  const double scale = Magnitude<Sample>::kUnit / channels;
  const Sample* samples = interleaved.data();
  for (std::uint64_t left = count; left > 0;) {
    if (framesInLastBlock_ == 0) {
      if (loudestOfBlock_.size() == kMaxBlocks) mergeBlockPairs();
      loudestOfBlock_.push_back(0);
    }
    const std::uint64_t run = std::min(left, blockFrames_ - framesInLastBlock_);
    const double loudest = static_cast<double>(loudestSum(samples, run, channels)) * scale;
    loudestOfBlock_.back() = std::max(loudestOfBlock_.back(), loudest);
    samples += run * channels;
    left -= run;
    framesInLastBlock_ += run;
    if (framesInLastBlock_ == blockFrames_) framesInLastBlock_ = 0;
  }
  frames_ += count;
}

// Only ever called with every block full, so the next frame starts a block of the new size.
void PeakAccumulator::mergeBlockPairs() {
  for (std::size_t i = 0; i < loudestOfBlock_.size() / 2; ++i) {
    loudestOfBlock_[i] = std::max(loudestOfBlock_[2 * i], loudestOfBlock_[2 * i + 1]);
  }
  loudestOfBlock_.resize(loudestOfBlock_.size() / 2);
  blockFrames_ *= 2;
}

Peaks PeakAccumulator::peaks() const {
  // Each block counts towards the bar its first frame falls in.
  const std::uint64_t bucketSize = peakBucketSize(frames_);
  std::array<double, kPeakCount> loudest{};
  for (std::size_t block = 0; block < loudestOfBlock_.size(); ++block) {
    const std::uint64_t bar = block * blockFrames_ / bucketSize;
    if (bar >= kPeakCount) break;
    loudest[bar] = std::max(loudest[bar], loudestOfBlock_[block]);
  }
  const double scale =
      std::max(kPeakNormalisationFloor, *std::max_element(loudest.begin(), loudest.end()));
  Peaks peaks{};
  for (std::size_t i = 0; i < kPeakCount; ++i) peaks[i] = std::max(kPeakFloor, loudest[i] / scale);
  return peaks;
}

}  // namespace quorl
