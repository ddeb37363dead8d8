// The test session's null sink heard through its monitor, with the moment each sample was played,
// so a change in the sound can be set against the moment a command was issued.
#pragma once

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/e2e/player_harness.h"
#include "../tests/e2e/sound.h"

namespace quorl::bench {

using Clock = std::chrono::steady_clock;
using Samples = std::vector<std::int16_t>;

// Records mono 16-bit samples at sound::kRate from its making until it goes. Each read tells when
// the samples it brings had been played at the latest: the last of them no later than it arrived.
// The earliest of these bounds over the recording places every sample, whatever delays single
// reads met on their way.
class TimedRecording {
 public:
  TimedRecording() {
    const auto piped = e2e::spawnPiped({"parec", "--device=quorl_test.monitor", "--format=s16le",
                                        "--rate=" + std::to_string(e2e::sound::kRate),
                                        "--channels=1", "--latency-msec=5"});
    pid_ = piped.pid;
    out_ = piped.out;
    if (pid_ == 0) return;
    reader_ = std::thread([this] {
      char buffer[4096];
      for (ssize_t got; (got = ::read(out_, buffer, sizeof buffer)) > 0;) take(buffer, got);
    });
  }
  TimedRecording(const TimedRecording&) = delete;
  TimedRecording& operator=(const TimedRecording&) = delete;
  ~TimedRecording() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    reader_.join();
    ::close(out_);
    ::waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }

  // What has been heard so far.
  Samples samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  // The sample played at `time`; 0 for a time before the recording.
  std::size_t sampleAt(Clock::time_point time) const {
    std::lock_guard lock(mutex_);
    const double seconds = std::chrono::duration<double>(time - start_).count();
    return seconds <= 0 ? 0 : static_cast<std::size_t>(seconds * e2e::sound::kRate);
  }
  // When `sample` was played.
  Clock::time_point timeOf(std::size_t sample) const {
    std::lock_guard lock(mutex_);
    return start_ + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(double(sample) / e2e::sound::kRate));
  }

 private:
  void take(const char* bytes, ssize_t count) {
    const auto arrived = Clock::now();
    std::lock_guard lock(mutex_);
    pending_.append(bytes, count);
    const std::size_t whole = pending_.size() / 2 * 2;
    for (std::size_t i = 0; i < whole; i += 2) {
      samples_.push_back(
          static_cast<std::int16_t>(static_cast<std::uint8_t>(pending_[i]) |
                                    (static_cast<std::uint8_t>(pending_[i + 1]) << 8)));
    }
    pending_.erase(0, whole);
    const auto played = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(samples_.size()) / e2e::sound::kRate));
    start_ = std::min(start_, arrived - played);
  }

  GPid pid_ = 0;
  int out_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string pending_;
  Samples samples_;
  Clock::time_point start_ = Clock::time_point::max();
};

}  // namespace quorl::bench
