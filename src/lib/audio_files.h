#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/argument_fields.h"
#include "lib/json.h"

namespace quorl {

// The formats the engine is asked to play; the page's picker and open dialog take the same list,
// generated for it at build time.
inline constexpr std::array<std::string_view, 11> audioExtensions = {
    "mp3", "wav", "flac", "aiff", "aif", "ogg", "oga", "m4a", "aac", "opus", "webm"};

// The media types of those formats, as the desktop entry's MimeType lists them.
inline constexpr std::array<std::string_view, 16> audioMediaTypes = {
    "audio/mpeg",         "audio/wav",        "audio/x-wav",      "audio/flac",
    "audio/x-flac",       "audio/x-aiff",     "audio/aiff",       "audio/ogg",
    "audio/x-vorbis+ogg", "audio/x-flac+ogg", "audio/x-opus+ogg", "audio/mp4",
    "audio/x-m4a",        "audio/aac",        "audio/opus",       "audio/webm"};

// One file named on the command line, resolved: its canonical absolute path and its file name,
// both as text.
struct CliAudioFile {
  std::string path;
  std::string name;

  friend bool operator==(const CliAudioFile&, const CliAudioFile&) = default;
  // {"path", "name"}, in that order.
  static constexpr auto fields =
      std::tuple{field("path", &CliAudioFile::path), field("name", &CliAudioFile::name)};
};

void to_json(Json& json, const CliAudioFile& file);

// Whether `extension` is one of audioExtensions, ignoring the case of ASCII letters only.
bool isAudioExtension(std::string_view extension);

// The input made absolute against `cwd`, canonicalised (symbolic links, "." and ".." resolved),
// kept only when it is an existing regular file with an audio extension. Reads no contents.
std::optional<CliAudioFile> resolveAudioFile(std::string_view input, std::string_view cwd);

// resolveAudioFile over every path, in input order, leaving out what does not resolve. Nothing
// is merged: a file named twice is answered twice. Paths in the folder of the path before them
// cost one look at the file system each.
std::vector<CliAudioFile> resolveAudioFiles(const std::vector<std::string>& paths,
                                            std::string_view cwd);

}  // namespace quorl
