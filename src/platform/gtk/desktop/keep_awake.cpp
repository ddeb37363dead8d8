#include "platform/gtk/desktop/keep_awake.h"

namespace quorl::gtk {

KeepAwake::KeepAwake(GtkApplication* app) : app_(app) {}

KeepAwake::~KeepAwake() { release(); }

void KeepAwake::follow(const EngineState& engine) {
  const bool heard = isHeard(engine);
  if (heard == asked_) return;
  if (!heard) return release();
  asked_ = true;
  // The window lets a portal name the application that asks; the suspend is all that is held.
  cookie_ = gtk_application_inhibit(app_, gtk_application_get_active_window(app_),
                                    GTK_APPLICATION_INHIBIT_SUSPEND, "Playing music");
}

void KeepAwake::release() {
  if (cookie_ != 0) gtk_application_uninhibit(app_, cookie_);
  cookie_ = 0;
  asked_ = false;
}

}  // namespace quorl::gtk
