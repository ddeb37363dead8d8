#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "lib/analyser_frame.h"
#include "lib/bridge_commands.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

// The visualizer's picture, drawn by the window over the box the page keeps for it. Where GL is
// drawn by the CPU, every picture the web view makes costs a redraw of the whole window; a small
// area of its own costs a redraw of that area alone, and the page does nothing for a frame. The
// area takes no pointer and no drop: they reach the page beneath it.
class VisualizerSurface {
 public:
  VisualizerSurface();
  ~VisualizerSurface();
  VisualizerSurface(const VisualizerSurface&) = delete;
  VisualizerSurface& operator=(const VisualizerSurface&) = delete;

  // The area, to lie over the web view in an overlay.
  GtkWidget* widget() const { return area_.get(); }

  // Main thread only.
  void show(command::ShowVisualizer placement);
  // A new frame of what is heard; drawn while the page shows something playing.
  void draw(const AnalyserFrame& frame);
  // The page that placed the picture is gone.
  void clear();

  // For the benchmarks (see testing.h).
  unsigned long framesDrawn() const { return framesDrawn_; }
  void holdDrawing(bool held) { held_ = held; }

 private:
  static void onDraw(GtkDrawingArea* area, cairo_t* cairo, int width, int height, gpointer data);
  void paint(cairo_t* cairo) const;

  using CairoSurfacePtr = Owned<cairo_surface_t, cairo_surface_destroy>;

  GObjectPtr<GtkWidget> area_;
  // The picture's bitmap, and the coverage of its trace, kept from frame to frame while its size
  // holds.
  mutable CairoSurfacePtr bitmap_;
  mutable CairoSurfacePtr traceMask_;
  std::optional<command::ShowVisualizer> placement_;
  // None since the picture last changed: the idle line shows until something is heard.
  std::optional<AnalyserFrame> frame_;
  mutable unsigned long framesDrawn_ = 0;
  bool held_ = false;
};

}  // namespace quorl::gtk
