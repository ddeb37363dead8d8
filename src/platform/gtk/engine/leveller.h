#pragma once

#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "lib/loudness_gain.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

// Evens out the loudness of what a sound output plays, through a volume element whose gain it
// sets (see evenedGain). The ReplayGain tags are read on the streaming thread from the stream on
// its way into the output, so each stream starts from its own tags and none of the one before,
// also where it runs on from the last sample of that one; the gain set there applies from the
// stream's first sample. The loudest sample the analysis measured of a stream comes from the
// engine's thread, named by the stream's group, and applies only to that stream.
class Leveller {
 public:
  Leveller(GObjectPtr<GstElement> gain, LoudnessMode mode);

  // Watches the streams that pass `input` downstream for as long as the pad lives.
  static void watch(GstPad* input, std::shared_ptr<Leveller> leveller);

  void setMode(LoudnessMode mode);
  // The stream of `group` was measured: its loudest sample is `peak`.
  void measured(guint group, double peak);

 private:
  static GstPadProbeReturn onProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data);
  void take(GstEvent* event);
  void apply();  // with the lock held

  std::mutex mutex_;
  GObjectPtr<GstElement> gain_;
  LoudnessMode mode_;
  std::optional<guint> group_;
  ReplayGain tags_;
  std::optional<std::pair<guint, double>> measured_;
};

}  // namespace quorl::gtk
