#pragma once

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "lib/analyser_frame.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

// How often the engine takes a frame for the visualizer while it plays and the page is shown.
inline constexpr std::chrono::milliseconds kAnalyserFrameInterval{1000 / 30};

// Keeps the last seconds of the samples flowing to the sound card, with their stream time, so a
// frame can be taken for exactly what is heard now.
class AnalyserTap {
 public:
  AnalyserTap();
  AnalyserTap(const AnalyserTap&) = delete;
  AnalyserTap& operator=(const AnalyserTap&) = delete;
  ~AnalyserTap();

  // Installs buffer and event probes on `pad`, the source pad of a capsfilter that forces
  // audio/x-raw,format=F32LE,layout=interleaved (any rate and channel count). SEGMENT events give
  // the mapping from buffer PTS to stream time; FLUSH_STOP clears what is kept. A tap watches one
  // pad at a time: attaching again leaves the previous pad.
  void attach(GstPad* pad);
  // A new track is loaded.
  void clear();
  // Whether frames are wanted (as they are from the start): while they are not, what streams
  // past is not kept, and what was kept is let go.
  void want(bool wanted);
  // The frame for what is heard at stream time `positionNs` (what gst_element_query_position
  // answers for the pipeline): the kAnalyserFftSize mono samples that end there. Nothing when no
  // samples are kept for that time. Advances the smoothing. Called from one thread at a time;
  // the samples come in on GStreamer's streaming thread.
  std::optional<AnalyserFrame> frameAt(std::int64_t positionNs);

  struct Shared;

 private:
  void detach();

  // Also held by the probe, which may still be running on the streaming thread when the tap goes.
  std::shared_ptr<Shared> shared_;
  GObjectPtr<GstPad> pad_;
  gulong probe_ = 0;
  Analyser analyser_;
};

}  // namespace quorl::gtk
