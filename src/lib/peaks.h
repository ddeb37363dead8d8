#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// A track's bars taken over a stream whose length is known only at its end, in one pass and in
// bounded memory. It keeps the loudest frame of each block of frames; blocks start one frame long
// and double (merging pairs) whenever there are too many of them, so a track short enough is
// measured exactly, and a longer one places each frame at most a 512th of a bar from its bar.
class PeakAccumulator {
 public:
  // Holds its most blocks from the start: grown as frames came, the store would double past its
  // bound on the decoder's thread, and the copies it left behind would stay with that thread's
  // share of the heap.
  PeakAccumulator();

  // Whole frames of `channels` interleaved samples each; a trailing partial frame is ignored.
  // Integer samples are read against their full scale, as a decoder converting them to float
  // would, so a stream measures the same in whichever of these formats it arrives.
  void add(std::span<const float> interleaved, unsigned channels);
  void add(std::span<const std::int16_t> interleaved, unsigned channels);
  void add(std::span<const std::int32_t> interleaved, unsigned channels);

  // The memory its blocks take, the same however long the stream.
  std::size_t blockBytes() const { return loudestOfBlock_.capacity() * sizeof(double); }
  // Every frame added, also those past the last bar.
  std::uint64_t frames() const { return frames_; }
  // Each bar's loudest frame, scaled so the loudest bar is 1, each at least kPeakFloor.
  Peaks peaks() const;

 private:
  template <class Sample>
  void addFrames(std::span<const Sample> interleaved, unsigned channels);
  void mergeBlockPairs();

  std::uint64_t blockFrames_ = 1;
  std::uint64_t framesInLastBlock_ = 0;
  std::uint64_t frames_ = 0;
  // A frame's loudness is the mean of its samples' magnitudes.
  std::vector<double> loudestOfBlock_;
};

}  // namespace quorl
