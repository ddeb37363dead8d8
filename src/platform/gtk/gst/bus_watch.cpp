/*
 * Wraps a pipeline's bus in a GLib source that passes its messages to a C++ callable.
 */
#include "platform/gtk/gst/bus_watch.h"

#include <memory>

namespace quorl::gtk {

AttachedSource watchBus(GstElement* pipeline, GMainContext* context,
                        std::function<void(GstMessage*)> take) {
  GObjectPtr<GstBus> bus(gst_element_get_bus(pipeline));
  AttachedSource source(gst_bus_create_watch(bus.get()));
  using Take = std::function<void(GstMessage*)>;
  // A bus watch calls back with three arguments, hence the G_SOURCE_FUNC cast around the lambda.
  g_source_set_callback(
      source.get(), G_SOURCE_FUNC(+[](GstBus*, GstMessage* message, gpointer data) -> gboolean {
        (*static_cast<Take*>(data))(message);
        // Keeps the watch installed after each message, whatever `take` did.
        return G_SOURCE_CONTINUE;
      }),
      std::make_unique<Take>(std::move(take)).release(),
      +[](gpointer data) { std::unique_ptr<Take>(static_cast<Take*>(data)); });
  g_source_attach(source.get(), context);
  return source;
}

}  // namespace quorl::gtk
