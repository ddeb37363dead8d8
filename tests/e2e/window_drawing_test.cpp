// How the window is drawn on this machine kind: the virtual display's GL is drawn by the CPU
// (llvmpipe), so the window draws with cairo and the page without GL compositing; the picture the
// window shows is still the page's. A choice the user made in the environment stays theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pictures.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"

// Last: X11's macros clash with names in the headers above.
#include <gdk/x11/gdkx.h>

namespace quorl::e2e {
namespace {

// The web view's place on the screen, as the window drew it there.
Picture onTheScreen(Page& page) {
  GtkNative* native = GTK_NATIVE(page.window());
  GdkSurface* surface = gtk_native_get_surface(native);
  double left = 0, top = 0;
  gtk_native_get_surface_transform(native, &left, &top);
  graphene_point_t origin;
  graphene_point_t zero;
  graphene_point_init(&zero, 0, 0);
  if (!gtk_widget_compute_point(GTK_WIDGET(page.view()), GTK_WIDGET(page.window()), &zero, &origin))
    return {};
  Picture pixels;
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
      pixels.pixels.insert(pixels.pixels.end(), {std::uint8_t(pixel), std::uint8_t(pixel >> 8),
                                                 std::uint8_t(pixel >> 16), 255});
    }
  }
  XDestroyImage(image);
  return pixels;
}

// The page as WebKit paints it itself, for comparison.
Picture paintedByWebKit(Page& page) {
  gtk::GObjectPtr<GdkTexture> texture(
      gdk_texture_new_from_filename(page.screenshot("page").c_str(), nullptr));
  return pixelsOf(texture.get());
}

// The page on the screen is the page WebKit paints, within anti-aliasing, but for the
// visualizer's box, where the window draws the picture itself. The window may still be drawing
// the page's latest picture when first looked at.
void expectThePageOnTheScreen(Page& page) {
  const std::vector<Region> drawnByTheWindow = {regionOf(page, ".visualizer")};
  std::size_t differing = 0;
  std::size_t all = 1;
  spinUntil(
      [&] {
        const auto painted = paintedByWebKit(page);
        all = std::max<std::size_t>(1, painted.pixels.size() / 4);
        differing = differingPixels(onTheScreen(page), painted, drawnByTheWindow);
        return differing * 200 <= all;
      },
      std::chrono::seconds(10));
  EXPECT_LE(differing * 200, all) << differing << " of " << all << " pixels differ";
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

// The drawings that make up the web view's picture as GTK last took it (through `paintable`, the
// view's), by node: a node GTK has seen before it leaves as it is on the screen.
std::map<GskRenderNode*, graphene_rect_t> drawingsOf(GdkPaintable* paintable, GtkWidget* view) {
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(view),
                         gtk_widget_get_height(view));
  const gtk::Owned<GskRenderNode, gsk_render_node_unref> root(gtk_snapshot_free_to_node(snapshot));
  std::map<GskRenderNode*, graphene_rect_t> drawings;
  std::vector<GskRenderNode*> open{root.get()};
  while (!open.empty()) {
    GskRenderNode* node = open.back();
    open.pop_back();
    if (!node) continue;
    switch (gsk_render_node_get_node_type(node)) {
      case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
          open.push_back(gsk_container_node_get_child(node, i));
        break;
      case GSK_TRANSFORM_NODE:
        open.push_back(gsk_transform_node_get_child(node));
        break;
      case GSK_CLIP_NODE:
        open.push_back(gsk_clip_node_get_child(node));
        break;
      case GSK_DEBUG_NODE:
        open.push_back(gsk_debug_node_get_child(node));
        break;
      default:
        gsk_render_node_get_bounds(node, &drawings[gsk_render_node_ref(node)]);
    }
  }
  return drawings;
}

void release(const std::map<GskRenderNode*, graphene_rect_t>& drawings) {
  for (const auto& [node, bounds] : drawings) gsk_render_node_unref(node);
}

// A second of the time label is a new picture of the page; the window redraws the part of it
// that changed, not the whole view.
TEST(WindowDrawing, ASmallChangeInThePageRedrawsASmallPartOfTheWindow) {
  runPlayer([](Page& page) {
    ASSERT_TRUE(page.waitFor("document.querySelector('.timeRow span')"));
    GtkWidget* view = GTK_WIDGET(page.view());
    // The paintable follows the view's pictures as GTK takes them.
    const gtk::GObjectPtr<GdkPaintable> paintable(gtk_widget_paintable_new(view));
    std::map<GskRenderNode*, graphene_rect_t> before, after;
    ASSERT_TRUE(spinUntil(
        [&] {
          release(before);
          before = drawingsOf(paintable.get(), view);
          return !before.empty();
        },
        std::chrono::seconds(10)));
    page.eval("document.querySelector('.timeRow span').textContent = '59:59';");
    const bool repainted = spinUntil(
        [&] {
          release(after);
          after = drawingsOf(paintable.get(), view);
          return std::any_of(after.begin(), after.end(),
                             [&](const auto& drawing) { return !before.contains(drawing.first); });
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(repainted) << "the label's change never reached the window";
    double redrawn = 0;
    for (const auto& [node, bounds] : after) {
      if (!before.contains(node)) redrawn += double(bounds.size.width) * bounds.size.height;
    }
    const double all = double(gtk_widget_get_width(view)) * gtk_widget_get_height(view);
    EXPECT_LE(redrawn, all / 5) << redrawn << " of the view's " << all << " pixels redrawn";
    release(before);
    release(after);
    // What it shows is still the page.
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
