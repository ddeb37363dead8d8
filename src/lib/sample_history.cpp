#include "lib/sample_history.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorl {
namespace {

// In floating point: a run lasts as long as its track, and frames times 10^9 would overflow a
// 64-bit count within hours at the highest rates.
std::int64_t framesToNs(std::int64_t frames, int rate) {
  return std::llround(static_cast<double>(frames) * 1e9 / rate);
}

std::int64_t nsToFrames(double nanoseconds, int rate) {
  return std::llround(nanoseconds * 1e-9 * rate);
}

}  // namespace

void SampleHistory::add(std::optional<std::int64_t> streamTimeNs, int rate, unsigned channels,
                        std::span<const float> interleaved) {
  if (channels == 0 || rate <= 0) return;
  const std::size_t frames = interleaved.size() / channels;
  if (frames == 0) return;

  bool follows = false;
  if (!runs_.empty()) {
    const Run& last = runs_.back();
    const std::int64_t expected =
        last.streamTimeNs + framesToNs(endIndex() - last.firstIndex, last.rate);
    follows = last.rate == rate &&
              (!streamTimeNs || std::llabs(*streamTimeNs - expected) <= kSampleAlignmentNs);
    // A piece at another rate but without a time of its own still comes next in time.
    if (!streamTimeNs) streamTimeNs = expected;
  }
  if (!follows) {
    if (!streamTimeNs) return;
    runs_.push_back({endIndex(), *streamTimeNs, rate});
  }
  for (std::size_t frame = 0; frame < frames; ++frame) {
    samples_.push_back(downmixToMono(interleaved.subspan(frame * channels, channels)));
  }
  prune(rate);
}

void SampleHistory::clear() {
  samples_.clear();
  runs_.clear();
  firstIndex_ = 0;
}

std::int64_t SampleHistory::runEnd(std::size_t run) const {
  return run + 1 < runs_.size() ? runs_[run + 1].firstIndex : endIndex();
}

void SampleHistory::prune(int rate) {
  const auto keep = std::max<std::size_t>(
      kAnalyserFftSize, static_cast<std::size_t>(nsToFrames(kSampleHistoryNs, rate)));
  if (samples_.size() <= keep) return;
  const std::size_t drop = samples_.size() - keep;
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(drop));
  firstIndex_ += static_cast<std::int64_t>(drop);
  while (runs_.size() > 1 && runs_[1].firstIndex <= firstIndex_) runs_.pop_front();
}

std::optional<AnalyserBlock> SampleHistory::blockEndingAt(std::int64_t positionNs) const {
  // After a track change without a flush the next track's times start over while the end of the
  // one before is still kept; only a track shorter than the history has both cover one time, and
  // then the newer is taken.
  for (std::size_t run = runs_.size(); run-- > 0;) {
    const Run& piece = runs_[run];
    const std::int64_t end =
        piece.firstIndex +
        nsToFrames(static_cast<double>(positionNs) - static_cast<double>(piece.streamTimeNs),
                   piece.rate);
    if (end < std::max(piece.firstIndex, firstIndex_) || end > runEnd(run)) continue;
    AnalyserBlock block{};
    const std::int64_t start = end - static_cast<std::int64_t>(kAnalyserFftSize);
    for (std::int64_t index = std::max(start, firstIndex_); index < end; ++index) {
      block[static_cast<std::size_t>(index - start)] =
          samples_[static_cast<std::size_t>(index - firstIndex_)];
    }
    return block;
  }
  return std::nullopt;
}

}  // namespace quorl
