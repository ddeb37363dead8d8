#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace quorl {

// A value handed from one thread to another where only the latest counts, such as the picture of
// what is heard: however long the taker is kept from taking, one value waits, not a queue of them.
template <class T>
class LatestValue {
 public:
  // Leaves `value` for the taker, in place of any still waiting; true when none was waiting, so
  // the taker is to be woken, once for all the values put before it takes.
  bool put(T value) {
    std::lock_guard lock(mutex_);
    const bool wake = !waiting_;
    waiting_ = std::move(value);
    return wake;
  }

  // The value left last, if one waits.
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(waiting_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<T> waiting_;
};

}  // namespace quorl
