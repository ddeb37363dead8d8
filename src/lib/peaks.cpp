#include "lib/peaks.h"

#include <algorithm>
#include <cmath>

namespace quorl {

std::uint64_t peakBucketSize(std::uint64_t frames) {
  return std::max<std::uint64_t>(1, frames / kPeakCount);
}

PeakAccumulator::PeakAccumulator(std::uint64_t bucketSize)
    : bucketSize_(std::max<std::uint64_t>(1, bucketSize)) {}

void PeakAccumulator::add(std::span<const float> interleaved, unsigned channels) {
  if (channels == 0) return;
  const std::uint64_t count = interleaved.size() / channels;
  const std::uint64_t covered = bucketSize_ * kPeakCount;
  // Only the frames that fall in a bar are looked at; the rest are counted.
  const std::uint64_t looked = frames_ >= covered ? 0 : std::min(count, covered - frames_);
  const float* sample = interleaved.data();
  for (std::uint64_t i = 0; i < looked; ++i) {
    // Summed in double and divided last, as the page does, so both give the same bits.
    double sum = 0;
    for (unsigned c = 0; c < channels; ++c, ++sample) {
      if (!std::isnan(*sample)) sum += std::fabs(static_cast<double>(*sample));
    }
    auto& bar = loudest_[(frames_ + i) / bucketSize_];
    bar = std::max(bar, sum / channels);
  }
  frames_ += count;
}

Peaks PeakAccumulator::peaks() const {
  const double scale =
      std::max(kPeakNormalisationFloor, *std::max_element(loudest_.begin(), loudest_.end()));
  Peaks peaks{};
  for (std::size_t i = 0; i < kPeakCount; ++i) {
    peaks[i] = std::max(kPeakFloor, loudest_[i] / scale);
  }
  return peaks;
}

}  // namespace quorl
