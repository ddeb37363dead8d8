#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>

namespace quorl::gtk::testing {

// For the end-to-end harness, which links the host: called on the main thread once the main
// window and its web view exist, before the page loads. The shipped program never sets it.
using WindowHook = std::function<void(GtkWindow* window, WebKitWebView* view)>;
void setWindowHook(WindowHook hook);

}  // namespace quorl::gtk::testing
