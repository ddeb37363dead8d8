/*
 * Turns a track's state and GStreamer's error messages into the plain values reported outside the
 * engine.
 */
#include "platform/gtk/engine/media_event.h"

#include <string_view>

namespace quorl::gtk {

event::Media mediaEvent(const Track& t, const char* type, const std::string& error) {
  return event::Media{
      .type = type,
      .serial = t.serial,
      .paused = t.paused,
      .stalled = t.stalled,
      .ended = t.ended,
      .seeking = t.seeking,
      .currentTime = t.currentTime,
      .duration = t.duration,
      .error = error.empty() ? std::nullopt : std::optional(error),
  };
}

EngineState engineStateOf(const Track& t, const char* type) {
  // Paused and stalled are folded into one flag here, so a stalled track counts as paused although
  // t.paused is still false; mediaEvent reports the two apart.
  return EngineState{t.phase != TrackPhase::Failed, t.paused || t.stalled, t.currentTime,
                     t.duration, std::string_view(type) == "seeked"};
}

std::string errorText(GstMessage* message) {
  GError* raw = nullptr;
  // The parsed GError belongs to the caller, so GErrorPtr takes it over.
  gst_message_parse_error(message, &raw, nullptr);
  GErrorPtr error(raw);
  return std::string("cannot play the file: ") + (error ? error->message : "unknown error");
}

}  // namespace quorl::gtk
