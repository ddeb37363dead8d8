// Reference for the benchmarks of playing with the window shown: the least a native window drawing
// the visualizer's bars costs. A bare GTK window the size of the visualizer's place, one drawing
// area in it drawing 72 bars anew 30 times a second with cairo (GTK's cairo renderer unless the
// environment names another), until it is ended.
#include <gtk/gtk.h>

#include <array>
#include <cmath>

namespace {

constexpr int kWidth = 702, kHeight = 97, kBars = 72, kFramesPerSecond = 30;

struct Bars {
  std::array<double, kBars> levels{};
  guint64 frame = 0;
  GtkWidget* area = nullptr;
};

// Levels that move every frame, as a spectrum does, without the cost of computing one.
void advance(Bars& bars) {
  ++bars.frame;
  for (int i = 0; i < kBars; ++i) {
    const double phase = double(bars.frame) * 0.21 + i * 0.37;
    bars.levels[std::size_t(i)] = 0.5 + 0.45 * std::sin(phase) * std::cos(phase * 0.31);
  }
}

// The visualizer's look: a translucent dark fill over its background, then warm bars whose hue
// and lightness follow their level.
void draw(GtkDrawingArea*, cairo_t* pen, int width, int height, gpointer data) {
  const auto& bars = *static_cast<const Bars*>(data);
  cairo_set_source_rgb(pen, 0.03, 0.035, 0.035);
  cairo_paint(pen);
  cairo_set_source_rgba(pen, 0.024, 0.031, 0.031, 0.82);
  cairo_paint(pen);
  const double step = double(width) / kBars;
  for (int i = 0; i < kBars; ++i) {
    const double level = bars.levels[std::size_t(i)];
    cairo_set_source_rgba(pen, 0.96, 0.55 + 0.35 * level, 0.1 + 0.3 * level, 0.9);
    cairo_rectangle(pen, i * step + 1, height * (1 - level), step - 2, height * level);
    cairo_fill(pen);
  }
}

}  // namespace

int main() {
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  gtk_init();
  Bars bars;
  bars.area = gtk_drawing_area_new();
  gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(bars.area), kWidth);
  gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(bars.area), kHeight);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(bars.area), draw, &bars, nullptr);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_child(window, bars.area);
  gtk_window_present(window);
  g_timeout_add(
      1000 / kFramesPerSecond,
      [](gpointer data) -> gboolean {
        auto& bars = *static_cast<Bars*>(data);
        advance(bars);
        gtk_widget_queue_draw(bars.area);
        return G_SOURCE_CONTINUE;
      },
      &bars);
  while (true) g_main_context_iteration(nullptr, TRUE);
}
