#pragma once

#include <string>
#include <vector>

#include "lib/playlist_writer.h"
#include "platform/gtk/web/pending_reply.h"

namespace quorl::gtk {

// Writes the playlist (savePlaylistFile) on one of GLib's worker threads, so a long queue and a
// slow disk never hold the window; answers the file's path, or why it could not be written, on
// the main thread.
void savePlaylistInBackground(std::string file, std::vector<PlaylistItem> items, Answer answer);

}  // namespace quorl::gtk
