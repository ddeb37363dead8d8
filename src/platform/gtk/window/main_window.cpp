#include "platform/gtk/window/main_window.h"

#include <string>

#include "platform/gtk/window/shortcuts_window.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#endif

namespace quorl::gtk {
namespace {

#ifdef GDK_WINDOWING_X11
// x = (work-area width - window width) / 2 + work-area x, in physical pixels, rounded toward zero.
void centreOnPrimaryMonitor(GtkWidget* widget, gpointer) {
  auto* display = gtk_widget_get_display(widget);
  if (!GDK_IS_X11_DISPLAY(display)) return;
  auto* monitor = gdk_x11_display_get_primary_monitor(display);
  if (!monitor) return;
  GdkRectangle area{};
  gdk_x11_monitor_get_workarea(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(widget), &width, &height);
  const int x = (area.width * scale - width * scale) / 2 + area.x * scale;
  const int y = (area.height * scale - height * scale) / 2 + area.y * scale;
  auto* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
  auto* xdisplay = gdk_x11_display_get_xdisplay(display);
  const auto xid = gdk_x11_surface_get_xid(surface);
  XSizeHints hints{};
  hints.flags = PPosition | USPosition;
  hints.x = x;
  hints.y = y;
  XSetWMNormalHints(xdisplay, xid, &hints);
  XMoveWindow(xdisplay, xid, x, y);
}
#endif

}  // namespace

GtkWindow* createMainWindow(GtkApplication* app, const WindowSettings& settings,
                            WebKitWebView* view, std::initializer_list<GtkWidget*> overViews,
                            GMenuModel* menuBar) {
  auto* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window, std::string(settings.title).c_str());
  // The icon is installed under the application's identifier, the name the desktop entry's Icon
  // gives too; run from a build folder, with no such icon in the theme, the window keeps GTK's.
  gtk_window_set_icon_name(window, g_application_get_application_id(G_APPLICATION(app)));
  gtk_window_set_resizable(window, settings.resizable);

  auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  auto* bar = gtk_popover_menu_bar_new_from_model(menuBar);
  gtk_box_append(GTK_BOX(box), bar);
  auto* page = GTK_WIDGET(view);
  gtk_widget_set_size_request(page, settings.minWidth, settings.minHeight);
  gtk_widget_set_vexpand(page, TRUE);
  gtk_widget_set_hexpand(page, TRUE);
  auto* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), page);
  for (auto* overView : overViews) gtk_overlay_add_overlay(GTK_OVERLAY(overlay), overView);
  gtk_box_append(GTK_BOX(box), overlay);
  gtk_window_set_child(window, box);
  // Keys go to the page from the start, not to the menu bar.
  gtk_window_set_focus(window, page);
  gtk_application_window_set_help_overlay(GTK_APPLICATION_WINDOW(window), createShortcutsWindow());

  // The configured size is the page's viewport; the menu bar adds its own height above it.
  int barHeight = 0;
  gtk_widget_measure(bar, GTK_ORIENTATION_VERTICAL, -1, nullptr, &barHeight, nullptr, nullptr);
  gtk_window_set_default_size(window, settings.width, settings.height + barHeight);
#ifdef GDK_WINDOWING_X11
  g_signal_connect(window, "realize", G_CALLBACK(centreOnPrimaryMonitor), nullptr);
#endif
  return window;
}

}  // namespace quorl::gtk
