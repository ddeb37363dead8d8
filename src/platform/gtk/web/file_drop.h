#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/bridge_events.h"

namespace quorl::gtk {

// What a drag of files from the desktop does: `hover` when files are dragged onto the widget and
// when they leave it, `dropped` when they are dropped.
struct FileDropActions {
  std::function<void(bool over)> hover;
  std::function<void(std::vector<event::DroppedFile> files)> dropped;
};

// Takes drops of files on `widget` before its web view sees them. The web view would hand the
// page File objects without their paths, which it keeps from pages, and the page would have to
// copy every byte over to the host; taken here, each file keeps its path. Files with no local
// path (on a remote location the desktop does not mount) are left out.
void acceptFileDrops(GtkWidget* widget, FileDropActions actions);

}  // namespace quorl::gtk
