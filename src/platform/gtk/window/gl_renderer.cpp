#include "platform/gtk/window/gl_renderer.h"

#include <epoxy/gl.h>

#include <array>
#include <string_view>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {
namespace {

constexpr int kDisplayFramesPerSecond = 60;
constexpr int kSoftwareFramesPerSecond = 30;

// A display without GL at all counts as software.
bool drawsGlInSoftware(GdkDisplay* display) {
  if (!display) return true;
  GErrorPtr error;
  GObjectPtr<GdkGLContext> context(gdk_display_create_gl_context(display, out(error)));
  if (!context || !gdk_gl_context_realize(context.get(), out(error))) return true;
  gdk_gl_context_make_current(context.get());
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string_view renderer = name ? name : "";
  gdk_gl_context_clear_current();
  constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe", "Software", "SWR"};
  for (const auto software : kSoftware) {
    if (renderer.find(software) != std::string_view::npos) return true;
  }
  return renderer.empty();
}

WindowDrawing probe(GdkDisplay* display) {
  const bool software = drawsGlInSoftware(display);
  // Unless the user named a renderer: theirs wins, and GTK reads it as it does ours.
  if (software) g_setenv("GSK_RENDERER", "cairo", FALSE);
  const int framesPerSecond = software ? kSoftwareFramesPerSecond : kDisplayFramesPerSecond;
  return {.softwareGl = software,
          .cairoWindow = g_strcmp0(g_getenv("GSK_RENDERER"), "cairo") == 0,
          .frameInterval = std::chrono::milliseconds(1000 / framesPerSecond)};
}

}  // namespace

const WindowDrawing& chooseWindowDrawing(GdkDisplay* display) {
  // GTK keeps the renderer it read first for the whole process, which may run the player more
  // than once.
  static const WindowDrawing drawing = probe(display);
  return drawing;
}

void applyWindowDrawing(const WindowDrawing& drawing, WebKitSettings* settings) {
  // WebKit reads the user's own switch of compositing from the environment itself.
  if (!drawing.softwareGl || g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE")) return;
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace quorl::gtk
