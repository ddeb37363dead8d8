#pragma once

#include <gst/gst.h>

#include "platform/gtk/gst/stream_tags.h"

namespace quorl::gtk {

// What the sound server is told of a stream: its title, artist and album, each as tagText keeps
// it, and nothing else. pulsesink hands a stream's tags to the server as its properties, and the
// server drops a client whose properties are too large: an artist tag of a few hundred kilobytes
// would end the connection, and the playback with it. Nothing there has a use for pictures.
TagListPtr soundServerTags(const GstTagList* tags);

// Replaces each tag event that passes `pad` downstream with one of soundServerTags.
void shortenTagsAt(GstPad* pad);

}  // namespace quorl::gtk
