#include "lib/peaks.h"

#include <algorithm>
#include <cmath>

namespace quorl {
namespace {

// Enough blocks for 1,024 a bar; at most 768 KiB however long the track.
constexpr std::size_t kMaxBlocks = kPeakCount * 1024;

}  // namespace

std::uint64_t peakBucketSize(std::uint64_t frames) {
  return std::max<std::uint64_t>(1, frames / kPeakCount);
}

void PeakAccumulator::add(std::span<const float> interleaved, unsigned channels) {
  if (channels == 0) return;
  const std::uint64_t count = interleaved.size() / channels;
  const double perChannel = 1.0 / channels;
  const float* sample = interleaved.data();
  for (std::uint64_t i = 0; i < count; ++i) {
    double sum = 0;
    for (unsigned c = 0; c < channels; ++c, ++sample) {
      if (!std::isnan(*sample)) sum += std::fabs(static_cast<double>(*sample));
    }
    if (framesInLastBlock_ == 0) {
      if (loudestOfBlock_.size() == kMaxBlocks) mergeBlockPairs();
      loudestOfBlock_.push_back(0);
    }
    loudestOfBlock_.back() = std::max(loudestOfBlock_.back(), sum * perChannel);
    if (++framesInLastBlock_ == blockFrames_) framesInLastBlock_ = 0;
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
