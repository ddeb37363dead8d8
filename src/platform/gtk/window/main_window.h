#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "lib/app_config.h"

namespace quorl::gtk {

// Builds the window "main" of `settings` around `view`, sized so the web view's viewport has the
// configured inner size, and centred in the primary monitor's work area where the window system
// lets a program place its windows (X11; a Wayland compositor places them itself). `overView`
// lies over the web view, where it places itself.
GtkWindow* createMainWindow(GtkApplication* app, const WindowSettings& settings,
                            WebKitWebView* view, GtkWidget* overView, GMenuModel* menuBar);

}  // namespace quorl::gtk
