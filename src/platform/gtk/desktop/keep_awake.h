#pragma once

#include <gtk/gtk.h>

#include "lib/playback_report.h"

namespace quorl::gtk {

// Asks the desktop not to suspend while a track is heard, and lets go as soon as none is: on
// pause, stop, the end of the queue and exit. The screen may still blank and lock. It follows the
// engine's state, which tells what is heard. Where the desktop offers no session manager or
// inhibit portal, or it refuses, nothing is held until playing starts again after a pause.
class KeepAwake {
 public:
  explicit KeepAwake(GtkApplication* app);
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;
  ~KeepAwake();

  // Main thread.
  void follow(const EngineState& engine);

 private:
  void release();

  GtkApplication* app_;
  // Whether the desktop was asked for this stretch of playing; asked once, even if refused.
  bool asked_ = false;
  // GTK's cookie for the request; 0 when the desktop did not take it.
  guint cookie_ = 0;
};

}  // namespace quorl::gtk
