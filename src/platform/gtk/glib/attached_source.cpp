/*
 * Turns a C++ callable into the callback of a GLib source and attaches that source to a context.
 */
#include "platform/gtk/glib/attached_source.h"

#include <memory>

namespace quorl::gtk {

AttachedSource attach(GSource* raw, GMainContext* context, std::function<bool()> work) {
  AttachedSource source(raw);
  using Work = std::function<bool()>;
  // The source owns the heap copy of `work`; its destroy notify frees it.
  g_source_set_callback(
      source.get(), +[](gpointer data) -> gboolean { return (*static_cast<Work*>(data))(); },
      std::make_unique<Work>(std::move(work)).release(),
      +[](gpointer data) { std::unique_ptr<Work>(static_cast<Work*>(data)); });
  g_source_attach(source.get(), context);
  return source;
}

}  // namespace quorl::gtk
