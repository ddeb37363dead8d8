#pragma once

#include <gtk/gtk.h>

namespace quorl::gtk {

// The window that lists the page's keys, for the Help menu's "Keyboard Shortcuts" (the window's
// help overlay, "win.show-help-overlay"). The keys themselves are the page's: this only shows
// them.
GtkShortcutsWindow* createShortcutsWindow();

}  // namespace quorl::gtk
