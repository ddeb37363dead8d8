#include "platform/gtk/engine/worker.h"

namespace quorl::gtk {

// A track's first load would otherwise pay for GStreamer, its plugin registry, the sound server's
// connection and the plugins of its pipeline, after the page has named it. Paid here instead, on
// the engine's thread while the window and the page come up. Nothing is played or chosen: the
// pipeline built goes no further than READY, where it has loaded its elements and its sink has
// met the sound server, and is let go.
void AudioEngine::Worker::warmUp() {
  if (!ready()) return;
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) return;
  const Pipeline warming(GST_ELEMENT(gst_object_ref_sink(playbin)));
  // With the loudness chain, so its elements are loaded too whatever the page's preference.
  if (GstElement* sink = gst_parse_bin_from_description(
          soundOutputChain(LoudnessMode::Track, output.sink).c_str(), TRUE, nullptr)) {
    g_object_set(playbin, "flags", output.flags, "audio-sink", sink, nullptr);
  }
  gst_element_set_state(playbin, GST_STATE_READY);
  // What recognises a file's format, which every load runs before anything else.
  const GObjectPtr<GstPlugin> typefinding(gst_plugin_load_by_name("typefindfunctions"));
}

}  // namespace quorl::gtk
