#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "lib/bridge_events.h"

namespace quorl::gtk {

// The application menu bar and its actions: "app." actions on the application, "win." actions
// on the window that `installWindowActions` was given; the items the page carries out go to
// `page`.
GMenuModel* buildMenuBar(const char* productName);  // transfer full
void installAppActions(GtkApplication* app, const char* productName, const char* version);
void installWindowActions(GtkWindow* window, GtkWidget* webView,
                          std::function<void(event::MenuCommandType)> page);

}  // namespace quorl::gtk
