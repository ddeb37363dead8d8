#pragma once

#include <gtk/gtk.h>

namespace quorl::gtk {

// The application menu bar and its actions: "app." actions on the application, "win." actions
// on the window that `installWindowActions` was given.
GMenuModel* buildMenuBar(const char* productName);  // transfer full
void installAppActions(GtkApplication* app, const char* productName, const char* version);
void installWindowActions(GtkWindow* window, GtkWidget* webView);

}  // namespace quorl::gtk
