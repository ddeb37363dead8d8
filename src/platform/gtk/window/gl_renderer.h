#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>

namespace quorl::gtk {

// How the window is drawn, decided once from the machine's OpenGL. Where the CPU draws GL (Mesa's
// llvmpipe and the like, as on a machine without a GPU or under a virtual display), compositing
// the web view in GL costs a large share of a core for every frame the page produces, whatever
// changed in it; drawing the page without GL compositing and the window with cairo costs a
// fraction of that. With a GPU both stay on GL.
struct WindowDrawing {
  bool softwareGl = true;
  // Whether GTK draws the window with cairo, as chosen here or by the user.
  bool cairoWindow = true;
  // How often the visualizer gets a frame: a display's own rate, or what a CPU affords.
  std::chrono::milliseconds frameInterval{};
};

// Probes the display's GL (a context without a window) and, where the CPU draws it, has GTK draw
// windows with cairo. GTK reads its renderer choice once, when it makes the first one (as the
// first window is realized), so this runs after gtk_init and before any window exists; a
// renderer the user chose in the environment stays. The same answer for the rest of the process.
const WindowDrawing& chooseWindowDrawing(GdkDisplay* display);

// The web view's side of the same choice, unless the user chose it in the environment.
void applyWindowDrawing(const WindowDrawing& drawing, WebKitSettings* settings);

}  // namespace quorl::gtk
