#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace quorl {

enum class PlaylistFormat { M3u, M3u8, Pls, Xspf };

// The playlists' extensions, in the order of PlaylistFormat; the page's open dialog takes the
// same list, generated for it at build time.
inline constexpr std::array<std::string_view, 4> playlistExtensions = {"m3u", "m3u8", "pls",
                                                                       "xspf"};

// The format a file's name says it holds (one of playlistExtensions after a dot, in any letter
// case), or nothing when it names no playlist.
std::optional<PlaylistFormat> playlistFormatOf(std::string_view fileName);

// The most a playlist may be: far beyond a list of ten thousand long paths, and small enough
// that reading one cannot hold the host's memory.
inline constexpr std::size_t kPlaylistByteLimit = 4 * 1024 * 1024;
// The most entries one playlist may name, the same as a request may add.
inline constexpr std::size_t kPlaylistEntryLimit = 10000;

// A playlist's entries in order, each as written: a path (relative or absolute) or a URI. M3U
// and PLS may be Latin-1, as older players write them, and are read as such when they are not
// UTF-8; M3U8 and XSPF must be UTF-8. A leading byte order mark is skipped and lines may end in
// CRLF, LF or CR. An error, with a sentence the user can read, for a file that is larger than
// kPlaylistByteLimit, names more than kPlaylistEntryLimit entries, or is not of its format.
Result<std::vector<std::string>> parsePlaylist(PlaylistFormat format, std::string_view bytes);

// The local file an entry names, absolute: a path as it is, or read against `folder` (the
// playlist's own folder) when relative, with backslashes taken as separators as Windows players
// write them; a file:// URI decoded (its host empty or "localhost"). Nothing for any other URI,
// network or not: the player reads local files only.
std::optional<std::string> playlistEntryPath(std::string_view entry, std::string_view folder);

}  // namespace quorl
