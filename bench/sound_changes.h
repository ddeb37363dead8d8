// Where a change in a recorded sound is heard first. Each finder looks from a sample on and
// answers the sample where the change begins, once enough has been recorded after it to tell it
// from a passing glitch; nothing while it cannot yet be told.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "../tests/e2e/sound.h"
#include "timed_recording.h"

namespace quorl::bench {

using Finder = std::function<std::optional<std::size_t>(const Samples&, std::size_t from)>;

// A sample this far from zero is sound: the null sink's silence is exact zeros.
constexpr int kAudible = 200;
constexpr std::size_t kMillisecond = e2e::sound::kRate / 1000;

inline bool audible(std::int16_t sample) { return std::abs(int(sample)) > kAudible; }

// Sound going silent for at least a tenth of a second: the sample after the last one heard.
inline std::optional<std::size_t> wentSilent(const Samples& samples, std::size_t from) {
  constexpr std::size_t kHeld = 100 * kMillisecond;
  std::size_t quietSince = from;
  for (std::size_t i = from; i < samples.size(); ++i) {
    if (audible(samples[i])) {
      quietSince = i + 1;
    } else if (i + 1 - quietSince >= kHeld) {
      return quietSince;
    }
  }
  return std::nullopt;
}

// Silence becoming sound that lasts: the first sample heard of a sound still there 10 ms on.
inline std::optional<std::size_t> becameAudible(const Samples& samples, std::size_t from) {
  constexpr std::size_t kHeld = 10 * kMillisecond;
  for (std::size_t i = from; i + kHeld < samples.size(); ++i) {
    if (!audible(samples[i])) continue;
    const auto later = samples.begin() + i + kHeld / 2;
    if (std::any_of(later, later + kHeld / 2, audible)) return i;
  }
  return std::nullopt;
}

// Windows of 5 ms, a millisecond apart, from `from` on: the first for which `matches` holds.
inline std::optional<std::size_t> firstWindow(
    const Samples& samples, std::size_t from,
    const std::function<bool(std::size_t begin, std::size_t end)>& matches) {
  constexpr std::size_t kWindow = 5 * kMillisecond;
  for (std::size_t begin = from; begin + kWindow <= samples.size(); begin += kMillisecond) {
    if (matches(begin, begin + kWindow)) return begin;
  }
  return std::nullopt;
}

// A pure tone at `frequency`, within 3 %: where a seek in a sweep lands is heard by its pitch.
inline Finder toneAt(double frequency) {
  return [frequency](const Samples& samples, std::size_t from) {
    return firstWindow(samples, from, [&](std::size_t begin, std::size_t end) {
      return std::abs(e2e::sound::frequencyIn(samples, begin, end) - frequency) < 0.03 * frequency;
    });
  };
}

// The level of the sound before `from` multiplied by `factor`: found where it has gone more than
// half the way there (on a scale of decibels).
inline Finder levelTimes(double factor) {
  return [factor](const Samples& samples, std::size_t from) -> std::optional<std::size_t> {
    constexpr std::size_t kBefore = 200 * kMillisecond;
    if (from < kBefore || from > samples.size()) return std::nullopt;
    const double before =
        e2e::sound::level(Samples(samples.begin() + (from - kBefore), samples.begin() + from));
    const double halfway = before * std::sqrt(factor);
    return firstWindow(samples, from, [&](std::size_t begin, std::size_t end) {
      const double now = e2e::sound::level(Samples(samples.begin() + begin, samples.begin() + end));
      return factor < 1 ? now < halfway : now > halfway;
    });
  };
}

}  // namespace quorl::bench
