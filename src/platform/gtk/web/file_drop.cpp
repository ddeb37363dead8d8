#include "platform/gtk/web/file_drop.h"

#include <memory>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {
namespace {

// What the page's drop filter reads as a web view's File type would give it: a guess from the
// name alone, so a drop never waits on the disk.
std::string mediaTypeOf(const char* path) {
  GCharPtr contentType(g_content_type_guess(path, nullptr, 0, nullptr));
  GCharPtr mediaType(contentType ? g_content_type_get_mime_type(contentType.get()) : nullptr);
  return mediaType ? mediaType.get() : "";
}

GdkDragAction onEnter(GtkDropTarget*, double, double, gpointer data) {
  static_cast<FileDropActions*>(data)->hover(true);
  return GDK_ACTION_COPY;
}

void onLeave(GtkDropTarget*, gpointer data) { static_cast<FileDropActions*>(data)->hover(false); }

gboolean onDrop(GtkDropTarget*, const GValue* value, double, double, gpointer data) {
  if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return FALSE;
  std::vector<event::DroppedFile> dropped;
  GSList* files = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(value)));
  for (GSList* item = files; item; item = item->next) {
    GCharPtr path(g_file_get_path(G_FILE(item->data)));
    if (path) dropped.push_back({path.get(), mediaTypeOf(path.get())});
  }
  g_slist_free(files);
  static_cast<FileDropActions*>(data)->dropped(std::move(dropped));
  return TRUE;
}

}  // namespace

void acceptFileDrops(GtkWidget* widget, FileDropActions actions) {
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  // Ahead of the web view's own drop target, which sits on the same widget.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  auto owned = std::make_unique<FileDropActions>(std::move(actions));
  g_signal_connect(target, "enter", G_CALLBACK(onEnter), owned.get());
  g_signal_connect(target, "leave", G_CALLBACK(onLeave), owned.get());
  g_signal_connect(target, "drop", G_CALLBACK(onDrop), owned.get());
  g_object_set_data_full(G_OBJECT(target), "quorl-file-drop", owned.release(), [](gpointer data) {
    std::unique_ptr<FileDropActions>(static_cast<FileDropActions*>(data));
  });
  // The widget takes the controller over.
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(target));
}

}  // namespace quorl::gtk
