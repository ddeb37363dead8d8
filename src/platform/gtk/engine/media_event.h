#pragma once

#include <gst/gst.h>

#include <string>

#include "lib/bridge_events.h"
#include "lib/desktop_playback.h"
#include "platform/gtk/engine/track.h"

namespace quorl::gtk {

// What the page hears of `track` as a media event of `type`, with the error when there is one.
event::Media mediaEvent(const Track& track, const char* type, const std::string& error = {});

// What the desktop's controls hear of `track` with the same event.
EngineState engineStateOf(const Track& track, const char* type);

// The error a bus message tells, as the page shows it.
std::string errorText(GstMessage* message);

}  // namespace quorl::gtk
