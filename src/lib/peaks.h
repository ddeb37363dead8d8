#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quorl {

// The loudness outline the page draws for a track: 96 bars, the loudest at 1.
inline constexpr std::size_t kPeakCount = 96;
// The smallest divisor when normalising, so near-silence is not stretched to full height.
inline constexpr double kPeakNormalisationFloor = 0.001;
// The smallest bar, so every bar stays visible.
inline constexpr double kPeakFloor = 0.04;

using Peaks = std::array<double, kPeakCount>;

// Frames per bar for a track of `frames` frames: the frames past the last whole bar are left out.
std::uint64_t peakBucketSize(std::uint64_t frames);

// The page's peak computation made over a stream instead of a whole decoded buffer, so memory does
// not grow with the track: it keeps one value per bar. The bucket size must be known up front;
// the caller learns the real frame count from frames() at the end and starts over when
// peakBucketSize of it differs from the size it guessed.
class PeakAccumulator {
 public:
  explicit PeakAccumulator(std::uint64_t bucketSize);

  // Whole frames of `channels` interleaved samples each; a trailing partial frame is ignored.
  void add(std::span<const float> interleaved, unsigned channels);

  // Every frame added, also those past the last bar.
  std::uint64_t frames() const { return frames_; }
  std::uint64_t bucketSize() const { return bucketSize_; }
  // Each bar's loudest frame, scaled so the loudest bar is 1, each at least kPeakFloor.
  Peaks peaks() const;

 private:
  std::uint64_t bucketSize_;
  std::uint64_t frames_ = 0;
  std::array<double, kPeakCount> loudest_{};
};

}  // namespace quorl
