#include "platform/gtk/window/tiled_view.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {
namespace {

using CairoPtr = Owned<cairo_t, cairo_destroy>;
using CairoSurfacePtr = Owned<cairo_surface_t, cairo_surface_destroy>;
using NodePtr = Owned<GskRenderNode, gsk_render_node_unref>;

// In device pixels: small enough that a label's new second redraws a small part of the window,
// few enough that GTK, which visits every tile of the window for each visualizer frame it draws,
// spends next to nothing on those outside it (128 cost the drawing visualizer more than it saved).
constexpr int kTileSize = 256;
constexpr int kBytesPerPixel = 4;

// One tile of the view's last picture: its place in device pixels, its pixels, and the node
// that shows them, kept as long as they hold. A cairo node: GTK's cairo renderer visits every
// node of the window however little it redraws, and a texture node is converted whole at each
// visit, where a cairo node outside what is redrawn costs next to nothing.
struct Tile {
  int x = 0, y = 0, width = 0, height = 0;
  CairoSurfacePtr pixels;
  NodePtr node;
};

class Tiles {
 public:
  // Draws `picture`, the view's own of `width`×`height` at `scale`, and appends its tiles to
  // `snapshot`; false when it could not be drawn, and nothing was appended.
  bool show(GskRenderNode* picture, int width, int height, int scale, GtkSnapshot* snapshot);

 private:
  bool layOut(int width, int height, int scale);
  const unsigned char* canvasRow(const Tile& tile, int row) const;
  bool changed(const Tile& tile) const;
  void take(Tile& tile);

  CairoSurfacePtr canvas_;
  int width_ = 0, height_ = 0, scale_ = 0;
  std::vector<Tile> tiles_;
};

bool Tiles::layOut(int width, int height, int scale) {
  if (canvas_ && width == width_ && height == height_ && scale == scale_) return true;
  tiles_.clear();
  canvas_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale));
  if (cairo_surface_status(canvas_.get()) != CAIRO_STATUS_SUCCESS) {
    canvas_.reset();
    return false;
  }
  cairo_surface_set_device_scale(canvas_.get(), scale, scale);
  width_ = width;
  height_ = height;
  scale_ = scale;
  const int wide = width * scale, high = height * scale;
  for (int y = 0; y < high; y += kTileSize) {
    for (int x = 0; x < wide; x += kTileSize) {
      tiles_.push_back(
          {x, y, std::min(kTileSize, wide - x), std::min(kTileSize, high - y), {}, {}});
    }
  }
  return true;
}

const unsigned char* Tiles::canvasRow(const Tile& tile, int row) const {
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(canvas_.get()));
  return cairo_image_surface_get_data(canvas_.get()) + (tile.y + row) * stride +
         static_cast<std::size_t>(tile.x) * kBytesPerPixel;
}

bool Tiles::changed(const Tile& tile) const {
  if (!tile.node) return true;
  const auto rowBytes = static_cast<std::size_t>(tile.width) * kBytesPerPixel;
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(tile.pixels.get()));
  const auto* kept = cairo_image_surface_get_data(tile.pixels.get());
  for (int row = 0; row < tile.height; ++row) {
    if (std::memcmp(canvasRow(tile, row), kept + row * stride, rowBytes) != 0) return true;
  }
  return false;
}

void Tiles::take(Tile& tile) {
  // A surface of its own, never written again: the node's drawing keeps a reference to it.
  CairoSurfacePtr pixels(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tile.width, tile.height));
  if (cairo_surface_status(pixels.get()) != CAIRO_STATUS_SUCCESS) {
    tile.node.reset();
    return;
  }
  const auto rowBytes = static_cast<std::size_t>(tile.width) * kBytesPerPixel;
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(pixels.get()));
  auto* data = cairo_image_surface_get_data(pixels.get());
  for (int row = 0; row < tile.height; ++row) {
    std::memcpy(data + row * stride, canvasRow(tile, row), rowBytes);
  }
  cairo_surface_mark_dirty(pixels.get());
  cairo_surface_set_device_scale(pixels.get(), scale_, scale_);
  const auto scale = static_cast<float>(scale_);
  graphene_rect_t bounds;
  graphene_rect_init(&bounds, static_cast<float>(tile.x) / scale,
                     static_cast<float>(tile.y) / scale, static_cast<float>(tile.width) / scale,
                     static_cast<float>(tile.height) / scale);
  tile.node.reset(gsk_cairo_node_new(&bounds));
  {
    const CairoPtr pen(gsk_cairo_node_get_draw_context(tile.node.get()));
    cairo_set_operator(pen.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(pen.get(), pixels.get(), bounds.origin.x, bounds.origin.y);
    cairo_paint(pen.get());
  }
  tile.pixels = std::move(pixels);
}

bool Tiles::show(GskRenderNode* picture, int width, int height, int scale, GtkSnapshot* snapshot) {
  if (!layOut(width, height, scale)) return false;
  {
    const CairoPtr pen(cairo_create(canvas_.get()));
    cairo_set_operator(pen.get(), CAIRO_OPERATOR_CLEAR);
    cairo_paint(pen.get());
    cairo_set_operator(pen.get(), CAIRO_OPERATOR_OVER);
    gsk_render_node_draw(picture, pen.get());
  }
  cairo_surface_flush(canvas_.get());
  // A tile whose pixels held keeps its node, which GTK then sees as unchanged and leaves as it
  // is on screen.
  for (auto& tile : tiles_) {
    if (changed(tile)) take(tile);
    if (tile.node) gtk_snapshot_append_node(snapshot, tile.node.get());
  }
  return true;
}

GQuark tilesQuark() {
  static const GQuark quark = g_quark_from_static_string("quorl-view-tiles");
  return quark;
}

}  // namespace

struct QuorlTiledWebView {
  WebKitWebView parent;
};
struct QuorlTiledWebViewClass {
  WebKitWebViewClass parent;
};

G_DEFINE_TYPE(QuorlTiledWebView, quorl_tiled_web_view, WEBKIT_TYPE_WEB_VIEW)

namespace {

void snapshotTiled(GtkWidget* widget, GtkSnapshot* snapshot) {
  GtkSnapshot* own = gtk_snapshot_new();
  GTK_WIDGET_CLASS(quorl_tiled_web_view_parent_class)->snapshot(widget, own);
  const NodePtr picture(gtk_snapshot_free_to_node(own));
  if (!picture) return;
  auto* tiles = static_cast<Tiles*>(g_object_get_qdata(G_OBJECT(widget), tilesQuark()));
  const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
  if (!tiles || width <= 0 || height <= 0 ||
      !tiles->show(picture.get(), width, height, gtk_widget_get_scale_factor(widget), snapshot)) {
    gtk_snapshot_append_node(snapshot, picture.get());
  }
}

}  // namespace

void quorl_tiled_web_view_class_init(QuorlTiledWebViewClass* type) {
  GTK_WIDGET_CLASS(type)->snapshot = snapshotTiled;
}

void quorl_tiled_web_view_init(QuorlTiledWebView* view) {
  g_object_set_qdata_full(
      G_OBJECT(view), tilesQuark(), std::make_unique<Tiles>().release(),
      [](gpointer tiles) { std::unique_ptr<Tiles>(static_cast<Tiles*>(tiles)); });
}

GType tiledWebViewType() { return quorl_tiled_web_view_get_type(); }

}  // namespace quorl::gtk
