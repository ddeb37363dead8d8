#include "platform/gtk/window/visualizer_surface.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "lib/trace_coverage.h"
#include "lib/visualizer_picture.h"
#include "platform/gtk/app/testing.h"

namespace quorl::gtk {
namespace {

using CairoPtr = Owned<cairo_t, cairo_destroy>;

constexpr const char* kSurfaceKey = "quorl-visualizer-surface";
// GTK keeps margins in 16 bits.
constexpr double kLargestMargin = 32767;

void roundedBox(cairo_t* cairo, double x, double y, double width, double height, double radius) {
  radius = std::min({radius, width / 2, height / 2});
  constexpr double quarter = std::numbers::pi / 2;
  cairo_new_sub_path(cairo);
  cairo_arc(cairo, x + width - radius, y + radius, radius, -quarter, 0);
  cairo_arc(cairo, x + width - radius, y + height - radius, radius, 0, quarter);
  cairo_arc(cairo, x + radius, y + height - radius, radius, quarter, 2 * quarter);
  cairo_arc(cairo, x + radius, y + radius, radius, 2 * quarter, 3 * quarter);
  cairo_close_path(cairo);
}

void setColour(cairo_t* cairo, const Colour& colour) {
  cairo_set_source_rgba(cairo, colour.red, colour.green, colour.blue, colour.alpha);
}

// Draws `shapes` into `bitmap`, `scale` device pixels a unit of theirs; a trace is covered into
// `mask`, an A8 surface of the bitmap's size, and laid on through it.
void paintShapes(cairo_surface_t* bitmap, cairo_surface_t* mask, const VisualizerShapes& shapes,
                 int scale) {
  const CairoPtr pen(cairo_create(bitmap));
  auto* cairo = pen.get();
  setColour(cairo, shapes.backdrop);
  cairo_paint(cairo);
  cairo_scale(cairo, scale, scale);
  for (const auto& bar : shapes.bars) {
    setColour(cairo, bar.colour);
    cairo_rectangle(cairo, bar.x, bar.y, bar.width, bar.height);
    cairo_fill(cairo);
  }
  if (const auto& trace = shapes.trace; trace && !trace->points.empty()) {
    cairo_surface_flush(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    const int height = cairo_image_surface_get_height(mask);
    coverTrace(*trace, scale,
               {{cairo_image_surface_get_data(mask), static_cast<std::size_t>(stride) * height},
                cairo_image_surface_get_width(mask),
                height,
                static_cast<std::size_t>(stride)});
    cairo_surface_mark_dirty(mask);
    cairo_identity_matrix(cairo);
    setColour(cairo, trace->colour);
    cairo_mask_surface(cairo, mask, 0, 0);
  }
}

// Where the area starts: on the whole pixel at or before the box, so the picture is drawn at the
// box's own fractions inside it.
struct Origin {
  double left, top;
};
Origin areaOrigin(const command::PageBox& box) {
  return {std::clamp(std::floor(box.x), 0.0, kLargestMargin),
          std::clamp(std::floor(box.y), 0.0, kLargestMargin)};
}

// Whether two placements show the same picture, whatever their boxes.
bool samePicture(const command::ShowVisualizer& a, const command::ShowVisualizer& b) {
  return a.picture == b.picture && a.live == b.live;
}

}  // namespace

VisualizerSurface::VisualizerSurface()
    // The picture has nothing to read: it is presentation only, left out of the window's
    // accessible tree, and the page's card describes it.
    : area_(GTK_WIDGET(g_object_ref_sink(g_object_new(
          GTK_TYPE_DRAWING_AREA, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr)))) {
  auto* area = area_.get();
  gtk_widget_set_can_target(area, FALSE);
  gtk_widget_set_can_focus(area, FALSE);
  gtk_widget_set_halign(area, GTK_ALIGN_START);
  gtk_widget_set_valign(area, GTK_ALIGN_START);
  gtk_widget_set_visible(area, FALSE);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), &VisualizerSurface::onDraw, this, nullptr);
  g_object_set_data(G_OBJECT(area), kSurfaceKey, this);
}

VisualizerSurface::~VisualizerSurface() {
  // The window may hold the area a moment longer; it must not call back into what is gone.
  g_object_set_data(G_OBJECT(area_.get()), kSurfaceKey, nullptr);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area_.get()), nullptr, nullptr, nullptr);
}

void VisualizerSurface::show(command::ShowVisualizer placement) {
  if (!placement_ || !samePicture(*placement_, placement)) frame_.reset();
  const auto& box = placement.box;
  // The area ends on the whole pixel at or after the box.
  const auto [left, top] = areaOrigin(box);
  const int width = static_cast<int>(std::ceil(box.x + box.width) - left);
  const int height = static_cast<int>(std::ceil(box.y + box.height) - top);
  auto* area = area_.get();
  gtk_widget_set_margin_start(area, static_cast<int>(left));
  gtk_widget_set_margin_top(area, static_cast<int>(top));
  gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area), std::max(0, width));
  gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area), std::max(0, height));
  gtk_widget_set_visible(area, width > 0 && height > 0);
  placement_ = std::move(placement);
  gtk_widget_queue_draw(area);
}

void VisualizerSurface::draw(const AnalyserFrame& frame) {
  if (!placement_ || !placement_->live) return;
  frame_ = frame;
  if (!held_) gtk_widget_queue_draw(area_.get());
}

void VisualizerSurface::clear() {
  placement_.reset();
  frame_.reset();
  gtk_widget_set_visible(area_.get(), FALSE);
}

void VisualizerSurface::onDraw(GtkDrawingArea*, cairo_t* cairo, int, int, gpointer data) {
  static_cast<const VisualizerSurface*>(data)->paint(cairo);
}

void VisualizerSurface::paint(cairo_t* cairo) const {
  if (!placement_) return;
  const auto& [box, drawing, bitmap, picture, live, veils, covers] = *placement_;
  const auto [left, top] = areaOrigin(box);
  cairo_save(cairo);
  cairo_translate(cairo, box.x - left, box.y - top);
  roundedBox(cairo, 0, 0, box.width, box.height, box.radius);
  cairo_clip(cairo);
  // Drawn as into a canvas's bitmap of device pixels, which the box then shows stretched to fit,
  // each pixel from the nearest of the bitmap's, so every edge falls where the page's own canvas
  // puts it.
  const int scale = gtk_widget_get_scale_factor(area_.get());
  const int pixelsWide = std::max(1, static_cast<int>(std::lround(bitmap.width * scale)));
  const int pixelsHigh = std::max(1, static_cast<int>(std::lround(bitmap.height * scale)));
  if (!bitmap_ || cairo_image_surface_get_width(bitmap_.get()) != pixelsWide ||
      cairo_image_surface_get_height(bitmap_.get()) != pixelsHigh) {
    bitmap_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsWide, pixelsHigh));
    traceMask_.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, pixelsWide, pixelsHigh));
  }
  if (live && frame_) ++framesDrawn_;
  paintShapes(bitmap_.get(), traceMask_.get(),
              live && frame_ ? liveShapes(picture, *frame_, drawing.width, drawing.height)
                             : idleShapes(drawing.width, drawing.height),
              scale);
  cairo_save(cairo);
  cairo_scale(cairo, box.width / pixelsWide, box.height / pixelsHigh);
  cairo_set_source_surface(cairo, bitmap_.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_NEAREST);
  cairo_paint(cairo);
  cairo_restore(cairo);
  for (const auto& veil : veils) {
    cairo_set_source_rgba(cairo, veil.red / 255, veil.green / 255, veil.blue / 255, veil.alpha);
    cairo_paint(cairo);
  }
  cairo_restore(cairo);
  // Where the page draws above the picture, the page is seen.
  cairo_set_operator(cairo, CAIRO_OPERATOR_CLEAR);
  for (const auto& cover : covers) {
    roundedBox(cairo, cover.x - left, cover.y - top, cover.width, cover.height, cover.radius);
    cairo_fill(cairo);
  }
}

namespace testing {
namespace {
// Calls `work` with each visualizer over `view`.
template <class Work>
void forEachSurface(WebKitWebView* view, Work work) {
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(view));
  for (GtkWidget* child = overlay ? gtk_widget_get_first_child(overlay) : nullptr; child;
       child = gtk_widget_get_next_sibling(child)) {
    if (auto* surface =
            static_cast<VisualizerSurface*>(g_object_get_data(G_OBJECT(child), kSurfaceKey))) {
      work(*surface);
    }
  }
}
}  // namespace

void showVisualizerFrame(WebKitWebView* view, const AnalyserFrame& frame) {
  forEachSurface(view, [&](VisualizerSurface& surface) { surface.draw(frame); });
}

unsigned long visualizerFramesDrawn(WebKitWebView* view) {
  unsigned long drawn = 0;
  forEachSurface(view, [&](const VisualizerSurface& surface) { drawn += surface.framesDrawn(); });
  return drawn;
}

void holdVisualizerDrawing(WebKitWebView* view, bool held) {
  forEachSurface(view, [&](VisualizerSurface& surface) { surface.holdDrawing(held); });
}
}  // namespace testing

}  // namespace quorl::gtk
