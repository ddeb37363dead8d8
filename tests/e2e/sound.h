// What the player sends to the sound server, heard through the monitor of the test session's null
// sink (session.sh). Assertions look at what was heard, never at exact media times: on a loaded
// machine playback starts and seeks take as long as they take.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace quorl::e2e::sound {

inline constexpr int kRate = 44100;

// Records the null sink's monitor, mono 16-bit, from its making until stop(). The main loop must
// keep spinning meanwhile, so the player of this process goes on playing.
class Recording {
 public:
  Recording() {
    const std::string rate = "--rate=" + std::to_string(kRate);
    const auto piped = spawnPiped({"parec", "--device=quorl_test.monitor", "--format=s16le", rate,
                                   "--channels=1", "--latency-msec=20"});
    pid_ = piped.pid;
    out_ = piped.out;
    if (pid_ == 0) return;
    reader_ = std::thread([this] {
      char buffer[8192];
      for (ssize_t got; (got = ::read(out_, buffer, sizeof buffer)) > 0;)
        bytes_.append(buffer, got);
    });
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording() { stop(); }

  std::vector<std::int16_t> stop() {
    if (pid_ == 0) return {};
    ::kill(pid_, SIGTERM);
    reader_.join();
    ::close(out_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
    pid_ = 0;
    std::vector<std::int16_t> samples(bytes_.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes_[2 * i]) |
                                             (static_cast<std::uint8_t>(bytes_[2 * i + 1]) << 8));
    }
    return samples;
  }

 private:
  GPid pid_ = 0;
  int out_ = -1;
  std::string bytes_;
  std::thread reader_;
};

// Mono 16-bit samples recorded for about `duration`.
inline std::vector<std::int16_t> record(std::chrono::milliseconds duration) {
  Recording recording;
  spinUntil([] { return false; }, duration);
  return recording.stop();
}

// Root mean square, 0 to 1.
inline double level(const std::vector<std::int16_t>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (auto sample : samples) sum += double(sample) * sample;
  return std::sqrt(sum / samples.size()) / 32768.0;
}

// The level of what plays steadily through the samples: the median level of their 50 ms windows
// that hold sound. A loaded machine may starve the sound server for a moment, and the silence
// that leaves in the recording says nothing of how loud the player plays.
inline double steadyLevel(const std::vector<std::int16_t>& samples) {
  constexpr std::size_t kWindow = kRate / 20;
  std::vector<double> levels;
  for (std::size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
    const auto window = level({samples.begin() + static_cast<std::ptrdiff_t>(start),
                               samples.begin() + static_cast<std::ptrdiff_t>(start + kWindow)});
    if (window >= 0.002) levels.push_back(window);
  }
  if (levels.empty()) return 0;
  std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
  return levels[levels.size() / 2];
}

// The amplitude (0 to 1) of one frequency in the samples, by the Goertzel filter.
inline double toneLevel(const std::vector<std::int16_t>& samples, double frequency) {
  if (samples.empty()) return 0;
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / kRate);
  double previous = 0, beforePrevious = 0;
  for (auto sample : samples) {
    const double current = sample / 32768.0 + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  const double power = previous * previous + beforePrevious * beforePrevious -
                       coefficient * previous * beforePrevious;
  return 2 * std::sqrt(std::max(0.0, power)) / samples.size();
}

// Records short windows until one satisfies `heard`, for at most `timeout`: sound starts and stops
// after what the graph and the sound server hold has played out, which takes longer on a loaded
// machine. Answers whether it was heard.
template <class Heard>
bool listenFor(Heard heard, std::chrono::milliseconds timeout = std::chrono::seconds(8)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (heard(record(std::chrono::milliseconds(400)))) return true;
  }
  return false;
}

inline bool silent(const std::vector<std::int16_t>& samples) { return level(samples) < 0.002; }

// The frequency of a pure tone in samples [from, to), from the time between its first and last
// rising zero crossings, each placed between samples by linear interpolation; 0 without two.
inline double frequencyIn(const std::vector<std::int16_t>& samples, std::size_t from,
                          std::size_t to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, samples.size()); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const double at = double(i - 1) + double(-samples[i - 1]) / (samples[i] - samples[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * kRate / (last - first);
}

// Whether the test tone (440 Hz) is heard above `least`.
inline auto toneOver(double least) {
  return
      [least](const std::vector<std::int16_t>& samples) { return toneLevel(samples, 440) > least; };
}

}  // namespace quorl::e2e::sound
