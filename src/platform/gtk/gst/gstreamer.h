#pragma once

// What every GStreamer user in the adapter shares: starting the library once, owned messages, and
// a pipeline that is stopped before it is let go.

#include <gst/gst.h>

#include <mutex>
#include <utility>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

using GstMessagePtr = Owned<GstMessage, gst_message_unref>;

// Only the first user pays for loading GStreamer and its plugin registry: the engine's thread, as
// the player starts, beside the window rather than in its way.
inline bool gstreamerReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = gst_init_check(nullptr, nullptr, nullptr); });
  return ready;
}

// A pipeline is stopped before its last reference goes: its streaming threads would otherwise
// keep running into freed elements.
class Pipeline {
 public:
  Pipeline() = default;
  explicit Pipeline(GstElement* element) : element_(element) {}
  Pipeline(Pipeline&&) noexcept = default;
  Pipeline& operator=(Pipeline&& other) noexcept {
    Pipeline gone(std::move(*this));
    element_ = std::move(other.element_);
    return *this;
  }
  ~Pipeline() {
    if (element_) gst_element_set_state(element_.get(), GST_STATE_NULL);
  }

  GstElement* get() const { return element_.get(); }
  explicit operator bool() const { return bool(element_); }

 private:
  GObjectPtr<GstElement> element_;
};

}  // namespace quorl::gtk
