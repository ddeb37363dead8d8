// How the window is drawn on this machine kind: the virtual display's GL is drawn by the CPU
// (llvmpipe), so the window draws with cairo and the page without GL compositing; the picture the
// window shows is still the page's. A choice the user made in the environment stays theirs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "player_harness.h"

// Last: X11's macros clash with names in the headers above.
#include <gdk/x11/gdkx.h>

namespace quorl::e2e {
namespace {

// A picture as 8-bit channels, four to a pixel.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
};

Pixels pixelsOf(GdkTexture* texture) {
  Pixels pixels;
  if (!texture) return pixels;
  pixels.width = gdk_texture_get_width(texture);
  pixels.height = gdk_texture_get_height(texture);
  pixels.bytes.resize(std::size_t(pixels.width) * std::size_t(pixels.height) * 4);
  gdk_texture_download(texture, pixels.bytes.data(), std::size_t(pixels.width) * 4);
  return pixels;
}

// The web view's place on the screen, as the window drew it there.
Pixels onTheScreen(Page& page) {
  GtkNative* native = GTK_NATIVE(page.window());
  GdkSurface* surface = gtk_native_get_surface(native);
  double left = 0, top = 0;
  gtk_native_get_surface_transform(native, &left, &top);
  graphene_point_t origin;
  graphene_point_t zero;
  graphene_point_init(&zero, 0, 0);
  if (!gtk_widget_compute_point(GTK_WIDGET(page.view()), GTK_WIDGET(page.window()), &zero, &origin))
    return {};
  Pixels pixels;
  pixels.width = gtk_widget_get_width(GTK_WIDGET(page.view()));
  pixels.height = gtk_widget_get_height(GTK_WIDGET(page.view()));
  auto* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  XImage* image = XGetImage(display, gdk_x11_surface_get_xid(surface), int(left + origin.x),
                            int(top + origin.y), unsigned(pixels.width), unsigned(pixels.height),
                            AllPlanes, ZPixmap);
  if (!image) return {};
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // As a texture's bytes: blue, green, red, then an opaque alpha.
      pixels.bytes.insert(pixels.bytes.end(), {std::uint8_t(pixel), std::uint8_t(pixel >> 8),
                                               std::uint8_t(pixel >> 16), 255});
    }
  }
  XDestroyImage(image);
  return pixels;
}

// The page as WebKit paints it itself, for comparison.
Pixels paintedByWebKit(Page& page) {
  gtk::GObjectPtr<GdkTexture> texture(
      gdk_texture_new_from_filename(page.screenshot("page").c_str(), nullptr));
  return pixelsOf(texture.get());
}

// The share of pixels of which a colour differs by more than 2 %; 1 when the sizes differ.
double differingShare(const Pixels& a, const Pixels& b) {
  if (a.width != b.width || a.height != b.height || a.bytes.empty()) return 1;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.bytes.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::abs(int(a.bytes[i + c]) - int(b.bytes[i + c])) > 255 * 2 / 100) {
        ++differing;
        break;
      }
    }
  }
  return double(differing) / double(a.bytes.size() / 4);
}

// The page on the screen is the page WebKit paints, within anti-aliasing. The window may still
// be drawing the page's latest picture when first looked at.
void expectThePageOnTheScreen(Page& page) {
  double share = 1;
  spinUntil(
      [&] {
        share = differingShare(onTheScreen(page), paintedByWebKit(page));
        return share <= 0.005;
      },
      std::chrono::seconds(10));
  EXPECT_LE(share, 0.005);
}

std::string rendererOf(Page& page) {
  return G_OBJECT_TYPE_NAME(gtk_native_get_renderer(GTK_NATIVE(page.window())));
}

WebKitHardwareAccelerationPolicy policyOf(Page& page) {
  return webkit_settings_get_hardware_acceleration_policy(
      webkit_web_view_get_settings(page.view()));
}

TEST(WindowDrawing, WhereTheCpuDrawsGlTheWindowDrawsWithCairoAndShowsThePage) {
  runPlayer([](Page& page) {
    EXPECT_EQ(rendererOf(page), "GskCairoRenderer");
    EXPECT_EQ(policyOf(page), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The page still reaches the window.
    expectThePageOnTheScreen(page);
  });
}

// GTK reads the renderer it is told once, at the first window of its process: this test needs a
// process of its own, as every end-to-end test has when run by the build's test runner.
TEST(WindowDrawing, ARendererChosenInTheEnvironmentStays) {
  if (gtk_is_initialized()) GTEST_SKIP() << "GTK already drew a window in this process";
  ::setenv("GSK_RENDERER", "gl", 1);
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "0", 1);
  runPlayer([](Page& page) {
    EXPECT_EQ(rendererOf(page), "GskGLRenderer");
    EXPECT_EQ(policyOf(page), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    expectThePageOnTheScreen(page);
  });
  ::unsetenv("GSK_RENDERER");
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
}

}  // namespace
}  // namespace quorl::e2e
