#include "lib/playlists.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>

#include "lib/text.h"
#include "lib/xspf_playlist.h"

namespace quorl {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

// The playlist's text as UTF-8, or the reason it has none.
Result<std::string> decodedText(std::string_view bytes, bool mayBeLatin1) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  // A NUL is in no text file: this is some other file with a playlist's name.
  if (bytes.find('\0') != std::string_view::npos) return Error{"it is not a text file"};
  if (isValidUtf8(bytes)) return std::string(bytes);
  if (mayBeLatin1) return latin1ToUtf8(bytes);
  return Error{"it is not UTF-8 text"};
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\f\v";
  const auto start = text.find_first_not_of(blanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

// Calls `line` with each line, trimmed, whatever its end: CRLF, LF or a lone CR.
template <class Line>
void forEachLine(std::string_view text, Line line) {
  while (!text.empty()) {
    const auto end = text.find_first_of("\r\n");
    line(trimmed(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
}

Error tooManyEntries() {
  return Error{"it names more than " + std::to_string(kPlaylistEntryLimit) + " entries"};
}

Result<std::vector<std::string>> parseM3u(std::string_view text) {
  std::vector<std::string> entries;
  bool tooMany = false;
  forEachLine(text, [&](std::string_view line) {
    // "#EXTM3U", "#EXTINF:…" and every other comment say nothing of where a file is.
    if (line.empty() || line.starts_with('#') || tooMany) return;
    if (entries.size() == kPlaylistEntryLimit) {
      tooMany = true;
      return;
    }
    entries.emplace_back(line);
  });
  if (tooMany) return tooManyEntries();
  return entries;
}

// "File12" gives 12; anything else, or a number too long to mean an entry, nothing.
std::optional<std::size_t> plsFileNumber(std::string_view key) {
  constexpr std::string_view prefix = "file";
  if (key.size() <= prefix.size() || key.size() > prefix.size() + 9) return std::nullopt;
  if (!equalsIgnoringAsciiCase(key.substr(0, prefix.size()), prefix)) return std::nullopt;
  std::size_t number = 0;
  for (const char c : key.substr(prefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  return number;
}

Result<std::vector<std::string>> parsePls(std::string_view text) {
  bool header = false;
  bool beforeHeader = true;
  // By their numbers, which players write in order but need not; the first of a repeated
  // number counts.
  std::map<std::size_t, std::string> files;
  bool tooMany = false;
  forEachLine(text, [&](std::string_view line) {
    if (line.empty() || line.starts_with(';')) return;
    if (beforeHeader) {
      beforeHeader = false;
      header = equalsIgnoringAsciiCase(line, "[playlist]");
      return;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || !header) return;
    const auto number = plsFileNumber(trimmed(line.substr(0, equals)));
    if (!number || files.contains(*number)) return;
    if (files.size() == kPlaylistEntryLimit) {
      tooMany = true;
      return;
    }
    files.emplace(*number, trimmed(line.substr(equals + 1)));
  });
  if (!header) return Error{"it does not begin with [playlist]"};
  if (tooMany) return tooManyEntries();
  std::vector<std::string> entries;
  entries.reserve(files.size());
  for (auto& [number, file] : files) {
    if (!file.empty()) entries.push_back(std::move(file));
  }
  return entries;
}

// Whether the entry begins with a URI scheme ("http:", "file:"). One letter before the colon is
// a Windows drive ("C:\Music"), not a scheme.
bool hasScheme(std::string_view entry) {
  const auto colon = entry.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isAlpha(entry[0])) return false;
  return std::all_of(
      entry.begin() + 1, entry.begin() + static_cast<std::ptrdiff_t>(colon), [&](char c) {
        return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
      });
}

std::optional<std::string> fileUriPath(std::string_view uri) {
  constexpr std::string_view scheme = "file:";
  if (!equalsIgnoringAsciiCase(uri.substr(0, scheme.size()), scheme)) return std::nullopt;
  uri.remove_prefix(scheme.size());
  if (uri.starts_with("//")) {
    uri.remove_prefix(2);
    const auto slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto host = uri.substr(0, slash);
    if (!host.empty() && !equalsIgnoringAsciiCase(host, "localhost")) return std::nullopt;
    uri.remove_prefix(slash);
  }
  if (!uri.starts_with('/')) return std::nullopt;
  // A query or fragment names no part of a local file.
  uri = uri.substr(0, uri.find_first_of("?#"));
  auto path = percentDecode(uri);
  if (!path || path->find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace

std::optional<PlaylistFormat> playlistFormatOf(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  // A name that is only its dot and extension (".m3u") is a hidden file, not a playlist.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const auto extension = fileName.substr(dot + 1);
  for (std::size_t i = 0; i < playlistExtensions.size(); ++i) {
    if (equalsIgnoringAsciiCase(extension, playlistExtensions[i])) {
      return static_cast<PlaylistFormat>(i);
    }
  }
  return std::nullopt;
}

Result<std::vector<std::string>> parsePlaylist(PlaylistFormat format, std::string_view bytes) {
  if (bytes.size() > kPlaylistByteLimit) {
    return Error{"it is larger than " + std::to_string(kPlaylistByteLimit / (1024 * 1024)) + " MB"};
  }
  const bool mayBeLatin1 = format == PlaylistFormat::M3u || format == PlaylistFormat::Pls;
  auto text = decodedText(bytes, mayBeLatin1);
  if (!text.ok()) return text.error();
  switch (format) {
    case PlaylistFormat::M3u:
    case PlaylistFormat::M3u8:
      return parseM3u(text.value());
    case PlaylistFormat::Pls:
      return parsePls(text.value());
    case PlaylistFormat::Xspf:
      return parseXspf(text.value(), kPlaylistEntryLimit);
  }
  return Error{"it is of no known format"};
}

std::optional<std::string> playlistEntryPath(std::string_view entry, std::string_view folder) {
  if (entry.empty() || entry.find('\0') != std::string_view::npos) return std::nullopt;
  if (hasScheme(entry)) return fileUriPath(entry);
  std::string path(entry);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.starts_with('/')) return path;
  // A drive letter names a disk of another system; its path means nothing here.
  if (path.size() >= 2 && path[1] == ':') return std::nullopt;
  std::string joined(folder);
  if (!joined.ends_with('/')) joined.push_back('/');
  return joined + path;
}

}  // namespace quorl
