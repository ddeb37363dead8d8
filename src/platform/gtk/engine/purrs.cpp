/*
 * Plays one sound from memory, through a new pipeline for each call. play() adds a list entry and
 * starts it; the bus watch answers the call at EOS or error and queues the entry's removal.
 * Entries are known by their address, which holds because a std::list does not move its elements.
 */
#include "platform/gtk/engine/purrs.h"

#include "platform/gtk/engine/media_event.h"
#include "platform/gtk/gst/bus_watch.h"

namespace quorl::gtk {

// g_bytes_new copies the sound, so the string need not outlive the constructor, and the purrs'
// streams share that copy.
Purrs::Purrs(GMainContext* context, const std::string& sound, Reply reply)
    : context_(context),
      sound_(g_bytes_new(sound.data(), sound.size())),
      reply_(std::move(reply)) {}

void Purrs::play(double level, Answer answer) {
  GErrorPtr error;
  GstElement* parsed = gst_parse_launch(
      "giostreamsrc name=source ! decodebin ! audioconvert ! audioresample ! volume name=volume ! "
      "autoaudiosink",
      out(error));
  if (!parsed) return reply_(std::move(answer), Error{"the purr cannot play"});
  auto& purr = playing_.emplace_back();
  // The parsed pipeline comes with a floating reference, which is sunk here so that Pipeline owns
  // it.
  purr.pipeline = Pipeline(GST_ELEMENT(gst_object_ref_sink(parsed)));
  purr.answer = std::move(answer);
  GObjectPtr<GstElement> source(gst_bin_get_by_name(GST_BIN(parsed), "source"));
  GObjectPtr<GstElement> gain(gst_bin_get_by_name(GST_BIN(parsed), "volume"));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(sound_.get()));
  g_object_set(source.get(), "stream", stream.get(), nullptr);
  g_object_set(gain.get(), "volume", level, nullptr);
  purr.bus = watchBus(parsed, context_,
                      [this, at = &purr](GstMessage* message) { onMessage(at, message); });
  if (gst_element_set_state(parsed, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    reply_(std::move(purr.answer), Error{"the purr cannot play"});
    // The failed purr is still the last entry, and removing it takes its bus watch along, so an
    // error message left on the bus cannot answer the call again.
    playing_.pop_back();
  }
}

void Purrs::onMessage(Purr* purr, GstMessage* message) {
  const auto type = GST_MESSAGE_TYPE(message);
  if (type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR) return;
  reply_(std::move(purr->answer), type == GST_MESSAGE_EOS
                                      ? Result<Json>(Json(nullptr))
                                      : Result<Json>(Error{errorText(message)}));
  // Not from inside its own bus callback: the watch goes with the purr. The context keeps the idle
  // source until it has run.
  GSourcePtr(attach(g_idle_source_new(), context_, [this, purr] {
               // The pointer is only compared, not followed, as clear() may have removed the purr
               // before this runs.
               playing_.remove_if([purr](const Purr& candidate) { return &candidate == purr; });
               return false;
             }).release());
}

}  // namespace quorl::gtk
