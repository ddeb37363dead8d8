#pragma once

// What the engine and the analysis share about pipelines that may never move again: a demuxer
// stuck on a corrupt file, or a parser walking gigabytes of holes, holds its streaming thread for
// ever, and nothing on the bus says so.

#include <glib.h>

#include <chrono>
#include <thread>
#include <utility>

#include "lib/track_watch.h"
#include "platform/gtk/gst/gstreamer.h"

namespace quorl::gtk {

inline constexpr gint64 kNoProgressLimit = std::chrono::microseconds(kNoProgressTime).count();

// Stalled once `limit` microseconds have passed since the last step forward.
class ProgressWatch {
 public:
  explicit ProgressWatch(gint64 limit = kNoProgressLimit) : limit_(limit) {}

  void progressed() { since_ = g_get_monotonic_time(); }
  bool stalled() const { return g_get_monotonic_time() - since_ > limit_; }

 private:
  gint64 limit_;
  gint64 since_ = g_get_monotonic_time();
};

// Stopping a pipeline waits for its streaming threads, which for a stuck one may be for ever: it
// is stopped on a thread of its own, with what it still reads from (`kept`) let go after it, and
// the caller goes on.
template <class... Kept>
void releaseAside(Pipeline pipeline, Kept... kept) {
  std::thread([pipeline = std::move(pipeline), ... kept = std::move(kept)] {}).detach();
}

}  // namespace quorl::gtk
