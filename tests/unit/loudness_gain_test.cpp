/*
 * Checks the factor that evenedGain returns for a loudness mode, a file's gain tags and an
 * optional measured peak. The rows of one table are turned back into decibels and compared with
 * the gain expected. Cuts need no peak, while boosts need one and are limited by it.
 */
#include "lib/loudness_gain.h"

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace quorl {
namespace {

double decibels(double factor) { return 20 * std::log10(factor); }

TEST(EvenedGain, LowersAsTheTagSaysAndRaisesOnlyAsFarAsTheMeasuredPeakAllows) {
  const auto nan = std::nan("");
  struct Case {
    const char* what;
    LoudnessMode mode;
    // The track's gain comes first and the album's second, both in decibels; {} stands for a
    // missing tag.
    ReplayGain tags;
    std::optional<double> peak;
    double expectedDb;
  };
  // A peak of 0.5 leaves room for a factor of 1 / 0.5 = 2, and 20 * log10(2) = 6.0206 dB. A peak
  // of 0.01 would leave 40 dB, so the 12 dB cap decides; silence, with a peak of 0, must end at
  // that cap too.
  const std::vector<Case> cases = {
      {"off", LoudnessMode::Off, {-10.0, -6.0}, 0.5, 0},
      {"no tags", LoudnessMode::Track, {}, 0.5, 0},
      {"a cut, not measured", LoudnessMode::Track, {-10.0, {}}, {}, -10},
      {"a cut, measured", LoudnessMode::Track, {-10.0, {}}, 0.9, -10},
      {"a boost, not measured", LoudnessMode::Track, {19.9, {}}, {}, 0},
      {"a boost the peak allows", LoudnessMode::Track, {3.0, {}}, 0.5, 3},
      {"a boost past the peak", LoudnessMode::Track, {19.9, {}}, 0.5, 6.0206},
      {"a boost past the cap", LoudnessMode::Track, {19.9, {}}, 0.01, 12},
      {"a boost of silence", LoudnessMode::Track, {59.9, {}}, 0.0, 12},
      {"a peak at full scale", LoudnessMode::Track, {6.0, {}}, 1.0, 0},
      {"a peak past full scale", LoudnessMode::Track, {6.0, {}}, 1.5, 0},
      {"album mode takes the album's", LoudnessMode::Album, {-10.0, -6.0}, 0.5, -6},
      {"album mode without one takes the track's", LoudnessMode::Album, {-10.0, {}}, 0.5, -10},
      {"track mode without one takes the album's", LoudnessMode::Track, {{}, -6.0}, 0.5, -6},
      {"a gain that is no number", LoudnessMode::Track, {nan, {}}, 0.5, 0},
      {"a cut past any track", LoudnessMode::Track, {-500.0, {}}, 0.5, -60},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(decibels(evenedGain(c.mode, c.tags, c.peak)), c.expectedDb, 1e-3) << c.what;
  }
}

}  // namespace
}  // namespace quorl
