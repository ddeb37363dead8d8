#include "lib/restart_pacing.h"

#include <algorithm>

namespace quorl {

RestartPacing::Clock::duration RestartPacing::next(Clock::time_point now) {
  while (!recent_.empty() && recent_.front() + window_ <= now) recent_.pop_front();
  // With the window full, the restart waits until the oldest in it leaves the window.
  const auto at = recent_.size() < limit_ ? now : std::max(now, recent_.front() + window_);
  recent_.push_back(at);
  while (recent_.size() > limit_) recent_.pop_front();
  return at - now;
}

}  // namespace quorl
