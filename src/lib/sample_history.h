#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "lib/analyser_frame.h"

namespace quorl {

// How much of the sound on its way to the sound card is kept: more than lies between a tap before
// the sink and what the sink plays now (its buffer and any queue in front of it).
inline constexpr std::int64_t kSampleHistoryNs = 2'000'000'000;
// Pieces that start within this of where the one before ended are played back to back, as an
// audio sink does within its alignment threshold, so they are kept back to back too.
inline constexpr std::int64_t kSampleAlignmentNs = 40'000'000;

// The last seconds of mono samples, each with the stream time at which it is heard, so the block
// for what is heard at any moment can be found again.
class SampleHistory {
 public:
  // Whole frames of `channels` interleaved samples at `rate`, starting at `streamTimeNs`;
  // without a time they follow on from the previous piece (and are dropped when there is none).
  void add(std::optional<std::int64_t> streamTimeNs, int rate, unsigned channels,
           std::span<const float> interleaved);
  void clear();
  // The kAnalyserFftSize samples that end at stream time `positionNs`, silence before the first
  // kept sample; nothing when no kept piece covers that time.
  std::optional<AnalyserBlock> blockEndingAt(std::int64_t positionNs) const;

 private:
  // Samples heard back to back at one rate, from `firstIndex` to the next run's first index.
  struct Run {
    std::int64_t firstIndex;
    std::int64_t streamTimeNs;
    int rate;
  };

  std::int64_t endIndex() const { return firstIndex_ + static_cast<std::int64_t>(samples_.size()); }
  std::int64_t runEnd(std::size_t run) const;
  void prune(int rate);

  std::deque<float> samples_;
  // The running index of samples_.front(); runs count from the same origin.
  std::int64_t firstIndex_ = 0;
  std::deque<Run> runs_;
};

}  // namespace quorl
