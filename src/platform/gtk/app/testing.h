#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>

#include "lib/analyser_frame.h"

namespace quorl::gtk::testing {

// For the end-to-end harness, which links the host: called on the main thread once the main
// window and its web view exist, before the page loads. The shipped program never sets it.
using WindowHook = std::function<void(GtkWindow* window, WebKitWebView* view)>;
void setWindowHook(WindowHook hook);

// Draws `frame` in the visualizer over `view`, as if the engine had sent it.
void showVisualizerFrame(WebKitWebView* view, const AnalyserFrame& frame);

}  // namespace quorl::gtk::testing
