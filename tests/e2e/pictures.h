// The window's page area as the window draws it, compared with a kept reference picture.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/analyser_frame.h"
#include "platform/gtk/app/testing.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"

namespace quorl::e2e {

// A picture's pixels, four bytes each, rows without padding.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<guchar> pixels;
};

inline Picture pixelsOf(GdkTexture* texture) {
  Picture picture;
  if (!texture) return picture;
  picture.width = gdk_texture_get_width(texture);
  picture.height = gdk_texture_get_height(texture);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
  gdk_texture_download(texture, picture.pixels.data(), static_cast<gsize>(picture.width) * 4);
  return picture;
}

// What the window shows of the page: the web view, and whatever the window draws over it, taken
// from the widget that holds both, through the window's own renderer.
// `scale` device pixels a CSS pixel.
inline gtk::GObjectPtr<GdkTexture> windowPicture(WebKitWebView* view, int scale = 1) {
  GtkWidget* area = GTK_WIDGET(view);
  if (GtkWidget* parent = gtk_widget_get_parent(area); GTK_IS_OVERLAY(parent)) area = parent;
  const int width = gtk_widget_get_width(area);
  const int height = gtk_widget_get_height(area);
  gtk::GObjectPtr<GdkPaintable> paintable(gtk_widget_paintable_new(area));
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
  gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot), width, height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (!node) return {};
  graphene_rect_t viewport;
  graphene_rect_init(&viewport, 0, 0, static_cast<float>(width * scale),
                     static_cast<float>(height * scale));
  GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(area));
  gtk::GObjectPtr<GdkTexture> texture(gsk_renderer_render_texture(renderer, node, &viewport));
  gsk_render_node_unref(node);
  return texture;
}

// The part of `picture` inside the visualizer's border, at `scale` device pixels a CSS pixel.
inline Picture visualizerPart(Page& page, const Picture& picture, int scale = 1) {
  const auto box = page.eval(
      "const c = document.querySelector('.visualizer'); const r = c.getBoundingClientRect();"
      "return [r.left + c.clientLeft, r.top + c.clientTop, c.clientWidth, c.clientHeight];");
  const int left = static_cast<int>(std::ceil(box[0].get<double>() * scale));
  const int top = static_cast<int>(std::ceil(box[1].get<double>() * scale));
  Picture part;
  // One device pixel in from each edge, clear of the border's anti-aliasing.
  part.width = std::min(box[2].get<int>() * scale - 2, picture.width - left - 1);
  part.height = std::min(box[3].get<int>() * scale - 2, picture.height - top - 1);
  if (part.width <= 0 || part.height <= 0) return {};
  for (int y = 0; y < part.height; ++y) {
    const auto row = picture.pixels.begin() +
                     ((static_cast<std::ptrdiff_t>(top + 1 + y) * picture.width) + left + 1) * 4;
    part.pixels.insert(part.pixels.end(), row, row + part.width * 4);
  }
  return part;
}

// How many pixels have a red channel from `least` to `most`; pixels come as the texture downloads
// them, blue first.
inline std::size_t litPixels(const Picture& picture, int least, int most = 255) {
  std::size_t lit = 0;
  for (std::size_t i = 2; i < picture.pixels.size(); i += 4) {
    if (picture.pixels[i] >= least && picture.pixels[i] <= most) ++lit;
  }
  return lit;
}

// How many pixels have a red channel from `least` to `most` in column `x`.
inline int litInColumn(const Picture& picture, int x, int least, int most = 255) {
  int lit = 0;
  for (int y = 0; y < picture.height; ++y) {
    const int red = picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4 + 2];
    if (red >= least && red <= most) ++lit;
  }
  return lit;
}

// A part of a picture, in its pixels.
struct Region {
  int x = 0, y = 0, width = 0, height = 0;
  bool holds(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// The border box of the page's element `selector`, grown to whole pixels.
inline Region regionOf(Page& page, const std::string& selector) {
  const auto box =
      page.eval("const r = document.querySelector(" + nlohmann::json(selector).dump() +
                ").getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];");
  const int left = static_cast<int>(std::floor(box[0].get<double>()));
  const int top = static_cast<int>(std::floor(box[1].get<double>()));
  return {left, top, static_cast<int>(std::ceil(box[2].get<double>())) - left,
          static_cast<int>(std::ceil(box[3].get<double>())) - top};
}

// How many pixels outside `ignored` differ by more than 2 % of full scale in any channel; every
// pixel when the sizes differ.
inline std::size_t differingPixels(const Picture& a, const Picture& b,
                                   const std::vector<Region>& ignored = {}) {
  if (a.width != b.width || a.height != b.height) {
    return static_cast<std::size_t>(std::max(a.width * a.height, b.width * b.height));
  }
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
    const int x = static_cast<int>(i / 4 % static_cast<std::size_t>(a.width));
    const int y = static_cast<int>(i / 4 / static_cast<std::size_t>(a.width));
    if (std::any_of(ignored.begin(), ignored.end(),
                    [&](const Region& r) { return r.holds(x, y); })) {
      continue;
    }
    for (std::size_t c = 0; c < 4; ++c) {
      if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > 255 * 2 / 100) {
        ++differing;
        break;
      }
    }
  }
  return differing;
}

// The references live beside the tests, drawn by GL compositing with the visualizer on the page's
// own canvas; QUORL_WRITE_PICTURES=1 writes them anew from this run.
class Pictures {
 public:
  explicit Pictures(Page& page) : page_(page) {}

  // Waits until the page's transitions and animations are over and two frames are drawn.
  void settle() {
    ASSERT_TRUE(page_.waitFor("document.getAnimations().length === 0"));
    ASSERT_TRUE(page_.waitFor(
        "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))) ?? true"));
  }

  // The engine's own frames again.
  void resumeFrames() {
    page_.eval("await window.__QUORL_IPC__.invoke('media|frames', {visible: true});");
  }

  // The visualizer shows `frame` and nothing after it, until it is set up anew.
  void showFrame(const AnalyserFrame& frame) {
    settle();
    // The engine's own frames stop, and those on their way land before this one.
    page_.eval(
        "await window.__QUORL_IPC__.invoke('media|frames', {visible: false});"
        "await new Promise((r) => setTimeout(r, 300));");
    gtk::testing::showVisualizerFrame(page_.view(), frame);
  }

  // The window's picture once it stops changing: what the page drew reaches the window a moment
  // after the page's frame.
  gtk::GObjectPtr<GdkTexture> steadyPicture() {
    auto texture = windowPicture(page_.view());
    for (int look = 0; look < 100; ++look) {
      spinUntil([] { return false; }, std::chrono::milliseconds(60));
      auto next = windowPicture(page_.view());
      if (texture && next && differingPixels(pixelsOf(texture.get()), pixelsOf(next.get())) == 0) {
        return next;
      }
      texture = std::move(next);
    }
    ADD_FAILURE() << "the window's picture never stood still";
    return texture;
  }

  void check(const std::string& name) {
    const auto texture = steadyPicture();
    ASSERT_TRUE(texture) << name << ": no picture";
    const auto reference = std::filesystem::path(QUORL_E2E_PICTURES) / (name + ".png");
    if (const char* write = std::getenv("QUORL_WRITE_PICTURES"); write && *write == '1') {
      gdk_texture_save_to_png(texture.get(), reference.c_str());
      return;
    }
    const auto shown = page_.artifact(name + ".png");
    gdk_texture_save_to_png(texture.get(), shown.c_str());
    gtk::GObjectPtr<GdkTexture> kept(gdk_texture_new_from_filename(reference.c_str(), nullptr));
    ASSERT_TRUE(kept) << "no reference picture " << reference;
    const auto a = pixelsOf(texture.get());
    const auto b = pixelsOf(kept.get());
    // The track's path names the test's temporary folder, which differs from run to run.
    const auto differing = differingPixels(a, b, {regionOf(page_, ".trackMeta p")});
    ::testing::Test::RecordProperty(name, std::to_string(differing));
    EXPECT_LE(differing * 200, b.pixels.size() / 4)
        << name << ": " << differing << " of " << b.pixels.size() / 4
        << " pixels differ from the reference; the picture is " << shown;
  }

 private:
  Page& page_;
};

}  // namespace quorl::e2e
