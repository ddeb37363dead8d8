#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorl {

// What makes a RIFF WAVE file unfit to decode, judged from its first bytes (`head`) and its size
// before a decoder touches it; nothing for a file that is no RIFF WAVE, or whose chunks are sound
// as far as `head` reaches.
//
// Refused: a data chunk that declares more audio than the bytes after it (a decoder would take the
// header's word for the length), and a chunk named by four zero bytes, which is no chunk but an
// empty stretch of the file, such as the holes of a sparse one: GStreamer's parser walks those
// eight bytes at a time, for ever on a large file.
std::optional<std::string> wavHeaderFault(std::string_view head, std::uint64_t fileSize);

}  // namespace quorl
