// One continuous sine cut into two WAV files, and what a recording of them played one after the
// other shows about the join: any silence put between them, or a step the sine itself never makes,
// is heard as a gap or a click. The end-to-end tests and the benchmarks measure the join alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "../wav_file.h"
#include "sound.h"

namespace quorl::e2e::sound {

inline constexpr double kSplitToneHz = 440;
inline constexpr double kSplitToneLevel = 0.3;
// Where the first file ends: 2.3 s, then a quarter of a cycle more, so it stops near the sine's
// crest, where a gap or a jump is loudest.
inline constexpr std::uint32_t kSplitAtSample = 101430 + 25;

struct SplitTone {
  std::string first;
  std::string second;
};

// The first file ends at kSplitAtSample; the second goes on from the next sample of the same sine
// for `secondSeconds`. Both at the sound server's rate, so nothing is resampled on the way.
inline SplitTone splitTone(double secondSeconds) {
  const auto sampleAt = [](std::uint32_t index) {
    return kSplitToneLevel * std::sin(2 * std::numbers::pi * kSplitToneHz * index / kRate);
  };
  const auto file = [&](std::uint32_t from, std::uint32_t to) {
    std::string wav = test_audio::wavHeader(1, kRate, (to - from) * 2);
    for (std::uint32_t i = from; i < to; ++i) test_audio::putSample(wav, sampleAt(i));
    return wav;
  };
  const auto end = kSplitAtSample + static_cast<std::uint32_t>(secondSeconds * kRate);
  return {file(0, kSplitAtSample), file(kSplitAtSample, end)};
}

// What the recording shows between the first loud sample and a little before the last, so that
// neither the sound's start nor where the recording or the sound was cut off counts.
struct Join {
  // Samples from the first loud one to the end of what was looked at.
  std::size_t span = 0;
  // The longest run of near-silent samples beyond the one a sine passing zero may give.
  std::size_t insertedSilence = 0;
  // The largest change between neighbouring samples, and the largest the sine makes at the level
  // heard.
  double largestStep = 0;
  double sineStep = 0;
};

inline Join examineJoin(const std::vector<std::int16_t>& samples) {
  constexpr int kLoud = 1000, kQuiet = 200;
  constexpr std::size_t kTrimmed = kRate / 100;
  const auto loud = [](std::int16_t sample) { return std::abs(int(sample)) > kLoud; };
  const auto first = std::find_if(samples.begin(), samples.end(), loud);
  const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
  Join join;
  if (first == samples.end()) return join;
  const auto from = static_cast<std::size_t>(first - samples.begin());
  const auto to = samples.size() - static_cast<std::size_t>(last - samples.rbegin());
  if (to < from + 2 * kTrimmed) return join;
  const std::size_t end = to - kTrimmed;
  join.span = end - from;
  int peak = 0;
  std::size_t quietRun = 0, longestQuiet = 0;
  for (std::size_t i = from; i < end; ++i) {
    const int sample = samples[i];
    peak = std::max(peak, std::abs(sample));
    quietRun = std::abs(sample) < kQuiet ? quietRun + 1 : 0;
    longestQuiet = std::max(longestQuiet, quietRun);
    if (i > from) {
      join.largestStep = std::max(join.largestStep, double(std::abs(sample - samples[i - 1])));
    }
  }
  // Near zero a sine at this level moves further than the quiet band in one sample, so it leaves
  // at most one sample there.
  join.insertedSilence = longestQuiet > 1 ? longestQuiet - 1 : 0;
  join.sineStep = peak * 2 * std::sin(std::numbers::pi * kSplitToneHz / kRate);
  return join;
}

}  // namespace quorl::e2e::sound
