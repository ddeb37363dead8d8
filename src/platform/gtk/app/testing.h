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

// How many live frames the visualizer over `view` has drawn so far.
unsigned long visualizerFramesDrawn(WebKitWebView* view);

// Whether the visualizer over `view` redraws for the engine's frames: held, it takes them and
// draws none, so what sending them costs can be told from what drawing them does.
void holdVisualizerDrawing(WebKitWebView* view, bool held);

// Whether the picture of the view kept from the last run shows over `view`.
bool keptViewPictureShown(WebKitWebView* view);

// How many files the analysis has decoded since the process started; one answered from the kept
// analyses is not counted.
unsigned long filesDecoded();

}  // namespace quorl::gtk::testing
