#pragma once

// What the engine and the analysis share about pipelines that may never move again: a demuxer
// stuck on a corrupt file, or a parser walking gigabytes of holes, holds its streaming thread for
// ever, and nothing on the bus says so.

#include <glib.h>

#include <thread>
#include <utility>

#include "platform/gtk/gst/gstreamer.h"

namespace quorl::gtk {

// A pipeline that has not prerolled, a seek that has not ended, or a stream whose position or
// samples have not moved for this long will not.
inline constexpr gint64 kNoProgressLimit = 8 * G_USEC_PER_SEC;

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
