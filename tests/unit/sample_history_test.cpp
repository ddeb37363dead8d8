#include "lib/sample_history.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorl {
namespace {

// At 2000 frames a second a frame lasts half a millisecond, and the history keeps 4000 frames.
constexpr int kRate = 2000;
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kS = 1000 * kMs;

// Mono samples counting up from `first`, so a block shows which samples it holds.
std::vector<float> counting(float first, std::size_t frames) {
  std::vector<float> samples(frames);
  for (std::size_t i = 0; i < frames; ++i) samples[i] = first + static_cast<float>(i);
  return samples;
}

// The block that holds silence for its first `silent` samples, then counts up from `first`.
AnalyserBlock expectedBlock(std::size_t silent, float first) {
  AnalyserBlock block{};
  for (std::size_t i = silent; i < block.size(); ++i) {
    block[i] = first + static_cast<float>(i - silent);
  }
  return block;
}

struct Piece {
  std::optional<std::int64_t> streamTimeNs;
  std::vector<float> mono;
  int rate = kRate;
};

TEST(SampleHistory, FindsTheBlockHeardAtAStreamTime) {
  struct Case {
    std::string name;
    std::vector<Piece> pieces;
    std::int64_t position;
    std::optional<AnalyserBlock> block;
  };
  const std::vector<Case> cases = {
      {"within one piece", {{10 * kS, counting(0, 3000)}}, 11'250 * kMs, expectedBlock(0, 452)},
      {"the first samples, after silence",
       {{10 * kS, counting(0, 3000)}},
       10'050 * kMs,
       expectedBlock(1948, 0)},
      {"the very start", {{10 * kS, counting(0, 3000)}}, 10 * kS, expectedBlock(2048, 0)},
      {"the very end", {{10 * kS, counting(0, 3000)}}, 11'500 * kMs, expectedBlock(0, 952)},
      {"before the first sample", {{10 * kS, counting(0, 3000)}}, 9'999 * kMs, std::nullopt},
      {"after the last sample", {{10 * kS, counting(0, 3000)}}, 11'501 * kMs, std::nullopt},
      {"nothing kept", {}, 0, std::nullopt},
      {"pieces back to back",
       {{0, counting(0, 1000)}, {500 * kMs, counting(1000, 1000)}, {1 * kS, counting(2000, 1000)}},
       1'250 * kMs,
       expectedBlock(0, 452)},
      // The sink plays pieces this close back to back; their place follows from the first.
      {"pieces a little off where the last ended",
       {{0, counting(0, 1000)}, {530 * kMs, counting(1000, 1000)}},
       750 * kMs,
       expectedBlock(548, 0)},
      {"a piece without a time follows on",
       {{0, counting(0, 1000)}, {std::nullopt, counting(1000, 1000)}},
       1 * kS,
       expectedBlock(48, 0)},
      {"a piece without a time and nothing before it is dropped",
       {{std::nullopt, counting(0, 1000)}},
       250 * kMs,
       std::nullopt},
      // Past the alignment the later piece has a time of its own, and follows on from the one
      // before, as the sink plays it.
      {"after a gap",
       {{0, counting(0, 1000)}, {5 * kS, counting(1000, 1000)}},
       5'050 * kMs,
       expectedBlock(948, 0)},
      {"within the gap",
       {{0, counting(0, 1000)}, {5 * kS, counting(1000, 1000)}},
       3 * kS,
       std::nullopt},
      // After a track change without a flush its times start over; both tracks stay findable.
      {"the end of the track before",
       {{100 * kS, counting(0, 1000)}, {0, counting(1000, 1000)}},
       100'400 * kMs,
       expectedBlock(1248, 0)},
      {"the start of the next track",
       {{100 * kS, counting(0, 1000)}, {0, counting(1000, 1000)}},
       100 * kMs,
       expectedBlock(848, 0)},
      {"another rate starts a piece of its own",
       {{0, counting(0, 1000)}, {500 * kMs, counting(1000, 2000), 2 * kRate}},
       750 * kMs,
       expectedBlock(48, 0)},
      // 10000 frames where 4000 are kept: the oldest are gone.
      {"long gone", {{0, counting(0, 10000)}}, 1 * kS, std::nullopt},
      {"still kept", {{0, counting(0, 10000)}}, 4'500 * kMs, expectedBlock(0, 9000 - 2048)},
  };
  for (const auto& test : cases) {
    SampleHistory history;
    for (const auto& piece : test.pieces)
      history.add(piece.streamTimeNs, piece.rate, 1, piece.mono);
    const auto block = history.blockEndingAt(test.position);
    EXPECT_EQ(block, test.block) << test.name;
  }
}

TEST(SampleHistory, KeepsTheDownmixOfEachFrame) {
  SampleHistory history;
  // Left and right apart by 1: their mid-point is 0.5 above the left.
  std::vector<float> stereo;
  for (int i = 0; i < 3000; ++i) stereo.insert(stereo.end(), {float(i), float(i + 1)});
  history.add(0, kRate, 2, stereo);
  EXPECT_EQ(history.blockEndingAt(1'500 * kMs), expectedBlock(0, 952.5f));
  // A trailing partial frame is left out: one frame more, not two.
  history.add(std::nullopt, kRate, 2, std::vector<float>{1, 2, 3});
  EXPECT_TRUE(history.blockEndingAt(1'500 * kMs + kMs / 2));
  EXPECT_FALSE(history.blockEndingAt(1'501 * kMs));
}

TEST(SampleHistory, ForgetsEverythingWhenCleared) {
  SampleHistory history;
  history.add(0, kRate, 1, counting(0, 1000));
  history.clear();
  EXPECT_FALSE(history.blockEndingAt(250 * kMs));
  // What comes next stands on its own.
  history.add(0, kRate, 1, counting(7, 1000));
  EXPECT_EQ(history.blockEndingAt(500 * kMs), expectedBlock(1048, 7));
}

}  // namespace
}  // namespace quorl
