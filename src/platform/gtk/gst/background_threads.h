#pragma once

// Streaming threads for work nobody waits on yet, at a lower priority than the player's own.

#include <gst/gst.h>

namespace quorl::gtk {

// How much lower than the rest of the player, as a nice value.
inline constexpr int kBackgroundNice = 10;

// Runs each task the pipeline starts on a thread of its own at kBackgroundNice, which ends with
// the task. GStreamer's own pool hands its threads on to later work, the player's playback
// among it, and a thread's priority once lowered cannot be raised again without privileges.
void runInBackground(GstElement* pipeline);

}  // namespace quorl::gtk
