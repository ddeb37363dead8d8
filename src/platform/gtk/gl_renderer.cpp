/*
 * Makes a temporary GL context on the window's surface, reads the driver's renderer name through
 * it and searches that name for known CPU rasterizers.
 */
#include "platform/gtk/gl_renderer.h"

#include <epoxy/gl.h>

#include <array>
#include <string_view>

#include "platform/gtk/gobject_ptr.h"

namespace quorl::gtk {

bool drawsGlInSoftware(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface) return true;
  GErrorPtr error;
  GObjectPtr<GdkGLContext> context(gdk_surface_create_gl_context(surface, out(error)));
  if (!context || !gdk_gl_context_realize(context.get(), out(error))) return true;
  // glGetString answers for the context current on this thread, so the name can only be read
  // between these two calls.
  gdk_gl_context_make_current(context.get());
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string_view renderer = name ? name : "";
  gdk_gl_context_clear_current();
  // Matched as case-sensitive substrings: "llvmpipe (LLVM ...)" counts as software.
  constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe", "Software", "SWR"};
  for (const auto software : kSoftware) {
    if (renderer.find(software) != std::string_view::npos) return true;
  }
  return renderer.empty();
}

}  // namespace quorl::gtk
