#pragma once

#include <gio/gio.h>

#include <memory>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

// Makes GTK's dark-theme preference follow the desktop's colour scheme, which GTK does not read by
// itself. WebKitGTK answers the page's prefers-color-scheme from that preference, so the page's
// "OS Default" theme turns dark or light with the desktop, at once and without a reload. The
// setting comes from the settings portal; without one, GTK's own preference stands.
//
// Setting the preference reloads the theme, which takes the main loop for a while: a flood of
// changes is taken in one go once the loop is idle, and only a preference that differs is set.
class DesktopColorScheme {
 public:
  explicit DesktopColorScheme(GDBusConnection* bus);
  DesktopColorScheme(const DesktopColorScheme&) = delete;
  DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;
  ~DesktopColorScheme();

 private:
  void apply(GVariant* value);
  static gboolean onIdle(gpointer self);
  static void onRead(GObject* bus, GAsyncResult* result, gpointer self);
  static void onChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer self);

  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  guint subscription_ = 0;
  // GTK's own preference, restored when the desktop states none.
  gboolean ownPreference_ = FALSE;
  // The preference the desktop stated last, until it is set.
  gboolean wanted_ = FALSE;
  guint idle_ = 0;
};

}  // namespace quorl::gtk
