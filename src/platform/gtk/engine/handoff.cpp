#include "platform/gtk/engine/handoff.h"

namespace quorl::gtk {
namespace {

// On a streaming thread.
GstPadProbeReturn onSoundOutputData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto& handoff = **static_cast<SharedHandoff*>(data);
  std::lock_guard lock(handoff.mutex);
  if (handoff.endedAtCut) return GST_PAD_PROBE_DROP;
  if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM)) {
    return GST_PAD_PROBE_OK;
  }
  auto* event = GST_PAD_PROBE_INFO_EVENT(info);
  guint group = 0;
  if (GST_EVENT_TYPE(event) != GST_EVENT_STREAM_START || !gst_event_parse_group_id(event, &group)) {
    return GST_PAD_PROBE_OK;
  }
  const bool next = handoff.group && *handoff.group != group;
  handoff.group = group;
  if (!next || !handoff.takenBack) return GST_PAD_PROBE_OK;
  handoff.endedAtCut = true;
  GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_eos();
  gst_event_unref(event);
  return GST_PAD_PROBE_OK;
}

// Called on a streaming thread, with the last of the loaded track's data decoded: the uri set now
// is the next stream of the same pipeline.
void onAboutToFinish(GstElement* playbin, gpointer data) {
  auto& handoff = **static_cast<SharedHandoff*>(data);
  std::lock_guard lock(handoff.mutex);
  if (!handoff.armed) return;
  g_object_set(playbin, "uri", handoff.armed->uri.c_str(), nullptr);
  handoff.taken = handoff.armed->serial;
  handoff.armed.reset();
}

void releaseHandoff(gpointer data) {
  std::unique_ptr<SharedHandoff>(static_cast<SharedHandoff*>(data));
}
void releaseHandoffClosure(gpointer data, GClosure*) { releaseHandoff(data); }

}  // namespace

void handOverNearTheEnd(GstElement* playbin, const SharedHandoff& handoff) {
  g_signal_connect_data(playbin, "about-to-finish", G_CALLBACK(onAboutToFinish),
                        std::make_unique<SharedHandoff>(handoff).release(), releaseHandoffClosure,
                        GConnectFlags(0));
}

void endWhereTakenBackStarts(GstPad* input, const SharedHandoff& handoff) {
  gst_pad_add_probe(input,
                    GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                    GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    onSoundOutputData, std::make_unique<SharedHandoff>(handoff).release(),
                    releaseHandoff);
}

}  // namespace quorl::gtk
