#pragma once

#include <gtk/gtk.h>

namespace quorl::gtk {

// Whether the window's OpenGL is drawn by the CPU (Mesa's llvmpipe and the like, as on a machine
// without a GPU or under a virtual display). Every frame the web view composites then costs a
// share of a core, so the visualizer is drawn less often. `window` must be realized; a window
// without GL at all counts as software.
bool drawsGlInSoftware(GtkWindow* window);

}  // namespace quorl::gtk
