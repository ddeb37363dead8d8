#include "lib/analyser_frame.h"

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorl {
namespace {

constexpr double kRate = 44100;
constexpr double kPi = std::numbers::pi;

// e^(-2 pi i m / N) for m = 0 .. N - 1, the only angles a transform of N samples needs.
const std::vector<std::complex<double>>& twiddles() {
  static const auto table = [] {
    std::vector<std::complex<double>> values(kAnalyserFftSize);
    for (std::size_t m = 0; m < kAnalyserFftSize; ++m) {
      values[m] = std::polar(1.0, -2 * kPi * static_cast<double>(m) / kAnalyserFftSize);
    }
    return values;
  }();
  return table;
}

// The transform written out from its definition, slow and plain.
std::complex<double> bin(const std::vector<double>& samples, std::size_t k) {
  std::complex<double> sum;
  for (std::size_t n = 0; n < kAnalyserFftSize; ++n) {
    sum += samples[n] * twiddles()[k * n % kAnalyserFftSize];
  }
  return sum;
}

void directTransform(const AnalyserBlock& block, AnalyserSpectrum& spectrum) {
  const std::vector<double> samples(block.begin(), block.end());
  for (std::size_t k = 0; k < kAnalyserBinCount; ++k) {
    spectrum[k] = std::complex<float>(bin(samples, k));
  }
}

// The analyser as the Web Audio API defines it, all in double: the scaled decibel value of each
// bin before it is cut to a byte, with the smoothing carried from block to block.
class ReferenceAnalyser {
 public:
  std::vector<double> scaled(const AnalyserBlock& block) {
    const double n = kAnalyserFftSize;
    std::vector<double> windowed(kAnalyserFftSize);
    for (std::size_t j = 0; j < kAnalyserFftSize; ++j) {
      const double window =
          0.42 - 0.5 * std::cos(2 * kPi * j / n) + 0.08 * std::cos(4 * kPi * j / n);
      windowed[j] = block[j] * window;
    }
    std::vector<double> out(kAnalyserBinCount);
    for (std::size_t k = 0; k < kAnalyserBinCount; ++k) {
      smoothed_[k] = 0.84 * smoothed_[k] + 0.16 * std::abs(bin(windowed, k)) / n;
      out[k] = 255.0 / 70.0 * (20 * std::log10(smoothed_[k]) + 100);
    }
    return out;
  }

 private:
  std::vector<double> smoothed_ = std::vector<double>(kAnalyserBinCount, 0.0);
};

// The byte for a scaled value is its floor, limited to 0..255. Single-precision arithmetic may
// move a value that lies within a hair of a step onto the step's other side, so either side of
// so narrow a margin is taken.
bool byteFits(std::uint8_t byte, double scaled) {
  const auto cut = [](double value) {
    return value <= 0 ? 0.0 : value >= 255 ? 255.0 : std::floor(value);
  };
  constexpr double margin = 0.02;
  return byte == cut(scaled - margin) || byte == cut(scaled + margin);
}

AnalyserBlock blockOf(const std::function<double(std::size_t)>& sample) {
  AnalyserBlock block{};
  for (std::size_t n = 0; n < kAnalyserFftSize; ++n) block[n] = static_cast<float>(sample(n));
  return block;
}

double sine(double hz, double amplitude, std::size_t n, double phase = 0) {
  return amplitude * std::sin(2 * kPi * hz * static_cast<double>(n) / kRate + phase);
}

AnalyserBlock noise(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> full(-1.0, 1.0);
  return blockOf([&](std::size_t) { return full(random); });
}

struct Signal {
  std::string name;
  AnalyserBlock block;
};

std::vector<Signal> signals() {
  return {
      {"silence", blockOf([](std::size_t) { return 0.0; })},
      // Loud enough at its peak to reach the top of the range, with skirts down to the bottom.
      {"a sine", blockOf([](std::size_t n) { return sine(1000, 0.8, n); })},
      {"two sines",
       blockOf([](std::size_t n) { return sine(440, 0.3, n) + sine(5000, 0.02, n, 1.0); })},
      {"full-scale noise", noise(7)},
  };
}

TEST(Analyser, GivesTheFrequencyBytesOfTheDefinition) {
  for (const auto& signal : signals()) {
    Analyser analyser(directTransform);
    ReferenceAnalyser reference;
    const auto frame = analyser.frame(signal.block);
    const auto expected = reference.scaled(signal.block);
    for (std::size_t k = 0; k < kAnalyserBinCount; ++k) {
      ASSERT_TRUE(byteFits(frame.frequency[k], expected[k]))
          << signal.name << ", bin " << k << ": " << int(frame.frequency[k]) << " for "
          << expected[k];
    }
  }
}

TEST(Analyser, SmoothsEachFrameWithTheOnesBefore) {
  // Each pair: the second frame leans on the first, so it differs from the same block alone.
  const auto all = signals();
  for (const auto& first : all) {
    for (const auto& second : all) {
      Analyser analyser(directTransform);
      ReferenceAnalyser reference;
      analyser.frame(first.block);
      reference.scaled(first.block);
      const auto frame = analyser.frame(second.block);
      const auto expected = reference.scaled(second.block);
      for (std::size_t k = 0; k < kAnalyserBinCount; ++k) {
        ASSERT_TRUE(byteFits(frame.frequency[k], expected[k]))
            << first.name << " then " << second.name << ", bin " << k << ": "
            << int(frame.frequency[k]) << " for " << expected[k];
      }
    }
  }
  // The smoothed level of a steady tone keeps rising towards the tone's own.
  Analyser analyser(directTransform);
  const auto tones = signals()[2].block;
  const std::size_t quietTone = 232;  // 5 kHz, well below the top of the range
  int previous = -1;
  for (int i = 0; i < 4; ++i) {
    const int level = analyser.frame(tones).frequency[quietTone];
    EXPECT_GT(level, previous) << "frame " << i;
    previous = level;
  }
}

TEST(Analyser, ABrokenBlockDoesNotSpoilTheFramesAfterIt) {
  Analyser analyser(directTransform);
  analyser.frame(noise(3));
  auto broken = signals()[1].block;
  broken[100] = std::numeric_limits<float>::quiet_NaN();
  const auto during = analyser.frame(broken);
  EXPECT_EQ(during.timeDomain[100], 128);
  // The smoothing starts over, as from a new analyser.
  Analyser fresh(directTransform);
  EXPECT_EQ(analyser.frame(signals()[2].block).frequency,
            fresh.frame(signals()[2].block).frequency);
}

TEST(Analyser, GivesTheTimeDomainBytesOfTheDefinition) {
  const std::vector<std::pair<float, int>> cases = {
      {-1.0f, 0},
      {-0.5f, 64},
      {0.0f, 128},
      {-0.001f, 127},  // 127.87: the floor, not the nearest
      {-1e-10f, 128},  // 1 + x in single precision is 1
      {0.5f, 192},
      {0.99f, 254},
      {0.999f, 255},
      {1.0f, 255},  // 256, cut to the top
      {3.0f, 255},
      {-3.0f, 0},
      {std::numeric_limits<float>::infinity(), 255},
      {-std::numeric_limits<float>::infinity(), 0},
  };
  AnalyserBlock block{};
  for (std::size_t i = 0; i < cases.size(); ++i) block[i * 3 + 1] = cases[i].first;
  const auto frame = Analyser(directTransform).frame(block);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(frame.timeDomain[i * 3 + 1], cases[i].second) << cases[i].first;
    // The samples between are silence; the order is the block's.
    EXPECT_EQ(frame.timeDomain[i * 3], 128);
  }
}

TEST(DownmixToMono, MixesAsWebAudioMixesToOneSpeaker) {
  const std::vector<std::pair<std::vector<float>, float>> cases = {
      {{}, 0.0f},           {{0.25f}, 0.25f},           {{0.5f, -0.25f}, 0.125f},
      {{1.0f, 1.0f}, 1.0f}, {{0.3f, 0.6f, 0.9f}, 0.6f}, {{1, 1, 1, 1, 0, 0}, 4.0f / 6.0f},
  };
  for (const auto& [frame, mono] : cases) {
    EXPECT_FLOAT_EQ(downmixToMono(frame), mono) << frame.size() << " channels";
  }
}

}  // namespace
}  // namespace quorl
