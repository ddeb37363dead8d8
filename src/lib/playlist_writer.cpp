/*
 * Builds a playlist's text from queue entries and saves it to disk. savePlaylistFile checks the
 * file's name, cuts the folder from it and passes that with the items to writeM3u8, which
 * assembles the whole text in memory before anything is written. An entry whose path cannot be
 * kept is counted and skipped, so it does not fail the save.
 */
#include "lib/playlist_writer.h"

#include <cmath>
#include <cstdint>

#include "lib/atomic_file.h"

namespace quorl {
namespace {

std::string oneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, the bytes of non-ASCII UTF-8 are negative and would pass for control
    // characters without this cast.
    const auto byte = static_cast<std::uint8_t>(c);
    line.push_back(byte < 0x20 || byte == 0x7F ? ' ' : c);
  }
  return line;
}

std::string seconds(const std::optional<double>& duration) {
  // NaN needs the isfinite test, as both comparisons are false for it; the upper bound keeps
  // llround within range.
  if (!duration || !std::isfinite(*duration) || *duration < 0 || *duration > 1e9) return "-1";
  return std::to_string(static_cast<std::int64_t>(std::llround(*duration)));
}

// The path as the playlist names it: relative below its folder, so the folder can move with
// its music, absolute elsewhere.
std::string entryPath(std::string_view path, std::string_view folder) {
  std::string prefix(folder);
  // The closing slash keeps the folder "/music" from matching "/music2/a.mp3".
  if (!prefix.ends_with('/')) prefix.push_back('/');
  if (!path.starts_with(prefix) || path.size() == prefix.size()) return std::string(path);
  std::string relative(path.substr(prefix.size()));
  // A line starting with '#' would be read back as a comment.
  if (relative.starts_with('#')) relative.insert(0, "./");
  return relative;
}

}  // namespace

WrittenPlaylist writeM3u8(const std::vector<PlaylistItem>& items, std::string_view folder) {
  WrittenPlaylist written;
  written.text = "#EXTM3U\n";
  for (const auto& item : items) {
    // Such a path is not cleaned as the label is: with a character replaced it would name another
    // file.
    if (!item.path.starts_with('/') || item.path.find_first_of("\r\n") != std::string::npos) {
      ++written.leftOut;
      continue;
    }
    const std::string label =
        item.artist && !item.artist->empty() ? *item.artist + " - " + item.title : item.title;
    written.text += "#EXTINF:" + seconds(item.duration) + "," + oneLine(label) + "\n";
    written.text += entryPath(item.path, folder) + "\n";
  }
  return written;
}

Result<std::size_t> savePlaylistFile(const std::string& file,
                                     const std::vector<PlaylistItem>& items) {
  const auto slash = file.rfind('/');
  // The last test refuses "/music/", which has no file name after its slash.
  if (!file.starts_with('/') || slash == std::string::npos || slash + 1 == file.size()) {
    return Error{"a playlist is saved to a file named by its absolute path"};
  }
  const auto written = writeM3u8(items, slash == 0 ? "/" : std::string_view(file).substr(0, slash));
  auto replaced = replaceFileContents(file, written.text);
  if (!replaced.ok()) return replaced.error();
  return written.leftOut;
}

}  // namespace quorl
