#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/argument_fields.h"
#include "lib/result.h"

namespace quorl {

// One queue entry as a playlist keeps it.
struct PlaylistItem {
  std::string path;                // absolute
  std::optional<double> duration;  // seconds
  std::optional<std::string> artist;
  std::string title;
  static constexpr auto fields =
      std::tuple{field("path", &PlaylistItem::path),
                 field("duration", &PlaylistItem::duration, Presence::Optional),
                 field("artist", &PlaylistItem::artist, Presence::Optional),
                 field("title", &PlaylistItem::title)};
};

struct WrittenPlaylist {
  std::string text;
  // Entries left out: a path that a line cannot hold (one with a line break) or not absolute.
  std::size_t leftOut = 0;
};

// The items as an M3U8 playlist to be saved in `folder` (absolute): "#EXTM3U", then for each an
// "#EXTINF:" line with its whole seconds (-1 when unknown) and "artist - title" (the title alone
// without an artist), then its path, relative to `folder` where it lies below it and absolute
// otherwise. Line breaks and other control characters in the text become spaces, so no title
// can add a line.
WrittenPlaylist writeM3u8(const std::vector<PlaylistItem>& items, std::string_view folder);

// The items written as writeM3u8 writes them to `file` (absolute), in place of what it held,
// atomically as replaceFileContents writes; answers how many were left out.
Result<std::size_t> savePlaylistFile(const std::string& file,
                                     const std::vector<PlaylistItem>& items);

}  // namespace quorl
