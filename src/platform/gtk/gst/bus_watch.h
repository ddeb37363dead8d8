#pragma once

#include <gst/gst.h>

#include <functional>

#include "platform/gtk/glib/attached_source.h"

namespace quorl::gtk {

// Hands each message of `pipeline`'s bus to `take`, on `context`, until the source is let go.
AttachedSource watchBus(GstElement* pipeline, GMainContext* context,
                        std::function<void(GstMessage*)> take);

}  // namespace quorl::gtk
