#include "lib/peaks.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace quorl {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The bars that lead, then kPeakFloor for the rest.
Peaks leading(std::vector<double> values) {
  Peaks peaks;
  peaks.fill(kPeakFloor);
  for (std::size_t i = 0; i < values.size(); ++i) peaks[i] = values[i];
  return peaks;
}

TEST(PeakBucketSize, CutsTheFramesIntoWholeBars) {
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
      {0, 1},
      {1, 1},
      {95, 1},
      {96, 1},
      {191, 1},
      {192, 2},
      {96 * 1000 + 95, 1000},
      // An hour at 384 kHz and then some: no overflow on the way.
      {std::uint64_t{1} << 40, (std::uint64_t{1} << 40) / 96},
  };
  for (const auto& [frames, size] : cases) EXPECT_EQ(peakBucketSize(frames), size) << frames;
}

TEST(PeakAccumulator, GivesThePagesPeaks) {
  struct Case {
    const char* name;
    unsigned channels;
    std::vector<float> samples;  // interleaved
    Peaks peaks;
  };
  // 197 stereo frames: bars of 2 frames, the last 5 frames past the 96th bar.
  std::vector<float> stereo(197 * 2, 0.0f);
  stereo[0] = 0.5f, stereo[1] = -0.3f;                 // frame 0: mean 0.4
  stereo[2] = 1.0f, stereo[3] = 0.0f;                  // frame 1: mean 0.5, the loudest
  stereo[4] = -0.2f, stereo[5] = -0.2f;                // frame 2: mean 0.2
  stereo[195 * 2] = 1.0f, stereo[195 * 2 + 1] = 1.0f;  // past the last bar

  // 100 mono frames: bars of 1 frame; frames 96..99 are left out however loud.
  std::vector<float> beyond(100, 0.0f);
  beyond[10] = 0.25f;
  beyond[97] = 1.0f;

  // 960 frames: bars of 10 frames; the loudest frame of each bar counts, not its mean.
  std::vector<float> wide(960, 0.0f);
  wide[0] = 0.1f;
  wide[9] = -0.8f;
  wide[10] = 0.4f;
  wide[959] = 0.2f;

  const std::vector<Case> cases = {
      {"the worked example", 1, {0.5f, -1.0f, 0.25f, 0.0f}, leading({0.5, 1, 0.25, 0.04})},
      {"no frames", 1, {}, leading({})},
      {"silence", 2, std::vector<float>(2 * 1000, 0.0f), leading({})},
      {"fewer frames than bars", 1, {0.2f, 0.4f, 0.1f}, leading({0.5, 1, 0.25})},
      {"two channels, by their mean", 2, stereo, leading({1, 0.4})},
      {"frames past the last bar", 1, beyond,
       leading({0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 1})},
      {"the loudest frame of each bar", 1, wide,
       [&] {
         auto peaks = leading({1, 0.5});
         peaks[95] = 0.25;
         return peaks;
       }()},
      {"a NaN sample counts as silence",
       2,
       {kNaN, 0.5f, kNaN, kNaN, 0.5f, 0.5f},
       leading({0.5, 0.04, 1})},
      {"near-silence is not stretched", 1, {0.0005f, 0.0002f}, leading({0.5, 0.2})},
      {"a quiet bar keeps the floor", 1, {1.0f, 0.01f}, leading({1, 0.04})},
      {"three channels", 3, {0.3f, 0.3f, 0.3f, 0.9f, 0.0f, 0.0f}, leading({1, 1})},
  };
  for (const auto& c : cases) {
    const auto frames = c.samples.size() / c.channels;
    PeakAccumulator whole;
    whole.add(c.samples, c.channels);
    EXPECT_EQ(whole.frames(), frames) << c.name;
    const auto peaks = whole.peaks();
    for (std::size_t i = 0; i < kPeakCount; ++i) {
      EXPECT_NEAR(peaks[i], c.peaks[i], 1e-6) << c.name << ", bar " << i;
    }
    // A stream comes in pieces of any size; the answer must not depend on where they are cut.
    PeakAccumulator pieces;
    for (std::size_t start = 0, piece = 1; start < frames; start += piece, piece = piece * 2 + 1) {
      const auto count = std::min(piece, frames - start);
      pieces.add(std::span(c.samples).subspan(start * c.channels, count * c.channels), c.channels);
    }
    EXPECT_EQ(pieces.frames(), frames) << c.name;
    EXPECT_EQ(pieces.peaks(), peaks) << c.name;
  }
}

// Past what it measures exactly, every bar stays within a 512th of a bar of its own frames: on a
// ramp, whose loudest frame in each bar is its last, that is within 0.2 % of the exact bar, and a
// bar taken from a neighbour's frames would be off by a whole bar's rise.
TEST(PeakAccumulator, ALongStreamsBarsStayWithinAFractionOfAPercent) {
  for (const std::uint64_t frames : {std::uint64_t{96 * 1024 + 1}, std::uint64_t{5'000'003}}) {
    PeakAccumulator peaks;
    std::vector<float> piece(4096);
    for (std::uint64_t start = 0; start < frames; start += piece.size()) {
      const auto count = std::min<std::uint64_t>(piece.size(), frames - start);
      for (std::uint64_t i = 0; i < count; ++i) {
        piece[i] = static_cast<float>(static_cast<double>(start + i) / static_cast<double>(frames));
      }
      peaks.add(std::span(piece).first(count), 1);
    }
    const auto bucket = peakBucketSize(frames);
    const auto last = static_cast<double>(kPeakCount * bucket - 1) / static_cast<double>(frames);
    const auto bars = peaks.peaks();
    for (std::size_t bar = 0; bar < kPeakCount; ++bar) {
      const auto exact = static_cast<double>((bar + 1) * bucket - 1) / static_cast<double>(frames);
      EXPECT_NEAR(bars[bar], std::max(kPeakFloor, exact / last), 0.002 * exact / last)
          << frames << " frames, bar " << bar;
    }
  }
}

// The bound holds from the first frame to the last: a store that grew as the frames came would
// pass it while it doubled, on the decoder's thread.
TEST(PeakAccumulator, ItsBlocksTakeTheSameMemoryHoweverLongTheStream) {
  PeakAccumulator peaks;
  const auto bound = peaks.blockBytes();
  EXPECT_LE(bound, std::size_t{768 * 1024});
  std::vector<std::int16_t> piece(2 * 4096);
  for (std::uint64_t frames :
       {std::uint64_t{1}, std::uint64_t{96 * 1024}, std::uint64_t{5'000'000}}) {
    while (peaks.frames() < frames) peaks.add(std::span<const std::int16_t>(piece), 2);
    EXPECT_EQ(peaks.blockBytes(), bound) << peaks.frames() << " frames";
  }
}

// Decoders hand over 16- and 32-bit integer samples, which are measured as they come rather than
// converted first: each must read on the float scale, where full scale is 1. Near-silence shows a
// wrong scale, as it is not stretched to full height, and the most negative sample in every
// channel shows a sum that overflows.
TEST(PeakAccumulator, ReadsIntegerSamplesAgainstTheirFullScale) {
  constexpr auto kMin16 = std::numeric_limits<std::int16_t>::min();
  constexpr auto kMin32 = std::numeric_limits<std::int32_t>::min();
  const auto measure = [](const auto& samples, unsigned channels) {
    PeakAccumulator peaks;
    peaks.add(std::span(samples), channels);
    return peaks.peaks();
  };
  struct Case {
    const char* name;
    Peaks got;
    Peaks peaks;
  };
  const std::vector<Case> cases = {
      {"16-bit near-silence", measure(std::vector<std::int16_t>{16, -8}, 1),
       leading({16 / 32.768, 8 / 32.768})},
      {"32-bit near-silence", measure(std::vector<std::int32_t>{16 << 16, -8 << 16}, 1),
       leading({16 / 32.768, 8 / 32.768})},
      {"16-bit full scale in both channels",
       measure(std::vector<std::int16_t>{kMin16, kMin16, 1 << 14, 0}, 2), leading({1, 0.25})},
      {"32-bit full scale in both channels",
       measure(std::vector<std::int32_t>{kMin32, kMin32, 1 << 30, 0}, 2), leading({1, 0.25})},
  };
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < kPeakCount; ++i) {
      EXPECT_NEAR(c.got[i], c.peaks[i], 1e-6) << c.name << ", bar " << i;
    }
  }
}

TEST(PeakAccumulator, IgnoresATrailingPartialFrame) {
  PeakAccumulator peaks;
  const std::vector<float> samples = {0.5f, 0.5f, 1.0f};
  peaks.add(samples, 2);
  EXPECT_EQ(peaks.frames(), 1u);
  EXPECT_EQ(peaks.peaks(), leading({1}));
}

}  // namespace
}  // namespace quorl
