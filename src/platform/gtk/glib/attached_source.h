#pragma once

#include <glib.h>

#include <functional>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

inline void destroySource(GSource* source) {
  g_source_destroy(source);
  g_source_unref(source);
}
// A source attached to a context, taken off it when let go.
using AttachedSource = Owned<GSource, destroySource>;

// Calls `work` from `source`, on `context`, for as long as it answers true.
AttachedSource attach(GSource* source, GMainContext* context, std::function<bool()> work);

}  // namespace quorl::gtk
