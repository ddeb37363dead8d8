#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <initializer_list>

#include "lib/app_config.h"

namespace quorl::gtk {

// Builds the window "main" of `settings` around `view`, sized so the web view's viewport has the
// configured inner size, and centred in the primary monitor's work area where the window system
// lets a program place its windows (X11; a Wayland compositor places them itself). `overViews`
// lie over the web view, the first lowest, each where it places itself.
GtkWindow* createMainWindow(GtkApplication* app, const WindowSettings& settings,
                            WebKitWebView* view, std::initializer_list<GtkWidget*> overViews,
                            GMenuModel* menuBar);

}  // namespace quorl::gtk
