#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace quorl {

// Paces restarts of something that may keep failing (a page whose process dies as it loads, say):
// at most `limit` restarts within any `window`, so a failure that repeats for good restarts now
// and then instead of in a tight loop.
class RestartPacing {
 public:
  using Clock = std::chrono::steady_clock;

  RestartPacing(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

  // How long to wait, from `now`, before the next restart, which counts as made at that moment.
  Clock::duration next(Clock::time_point now);

 private:
  std::size_t limit_;
  Clock::duration window_;
  // The latest restarts, made or scheduled, oldest first; never more than `limit_`.
  std::deque<Clock::time_point> recent_;
};

}  // namespace quorl
