#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace quorl::gtk {

// The events that bring a drag of files from the desktop to the page: {over} when files are
// dragged onto the window and when they leave it, and {files: [{path, type}]} when they are
// dropped.
inline constexpr const char* kFileDragEvent = "file-drag";
inline constexpr const char* kDroppedFilesEvent = "dropped-files";

struct DroppedFile {
  std::string path;  // absolute
  std::string type;  // the media type its name suggests
};

struct FileDropActions {
  std::function<void(bool over)> hover;
  std::function<void(std::vector<DroppedFile> files)> dropped;
};

// Takes drops of files on `widget` before its web view sees them. The web view would hand the
// page File objects without their paths, which it keeps from pages, and the page would have to
// copy every byte over to the host; taken here, each file keeps its path. Files with no local
// path (on a remote location the desktop does not mount) are left out.
void acceptFileDrops(GtkWidget* widget, FileDropActions actions);

}  // namespace quorl::gtk
