// A playlist file from anywhere, read as each format: whatever its bytes, reading it answers
// entries within the cap or a reason, and every entry names an absolute local path or nothing.
//
// Input: the format's letter (m: M3U, 8: M3U8, p: PLS, x: XSPF), then the file's bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_check.h"
#include "lib/playlists.h"
#include "lib/text.h"

using quorl::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  std::optional<quorl::PlaylistFormat> format;
  switch (input[0]) {
    case 'm':
      format = quorl::PlaylistFormat::M3u;
      break;
    case '8':
      format = quorl::PlaylistFormat::M3u8;
      break;
    case 'p':
      format = quorl::PlaylistFormat::Pls;
      break;
    case 'x':
      format = quorl::PlaylistFormat::Xspf;
      break;
    default:
      return 0;
  }
  const auto parsed = quorl::parsePlaylist(*format, input.substr(1));
  if (!parsed.ok()) {
    require(!parsed.error().message.empty(), "a refusal says why");
    return 0;
  }
  require(parsed.value().size() <= quorl::kPlaylistEntryLimit, "entries stay within the cap");
  for (const auto& entry : parsed.value()) {
    require(quorl::isValidUtf8(entry) || *format == quorl::PlaylistFormat::Xspf,
            "text entries are UTF-8");
    const auto path = quorl::playlistEntryPath(entry, "/lists");
    if (!path) continue;
    require(path->starts_with('/'), "an entry's path is absolute");
    require(path->find('\0') == std::string::npos, "an entry's path holds no NUL");
  }
  return 0;
}
