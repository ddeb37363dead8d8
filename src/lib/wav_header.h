#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorl {

// The bytes of a file from `offset`, at most `count` of them; fewer at its end.
using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t count)>;

// What makes a RIFF WAVE file unfit to decode, judged from its chunk headers, which `read` gives,
// and its size, before a decoder touches it; nothing for a file that is no RIFF WAVE, or whose
// chunks are sound as far as they were read.
//
// Refused: a data chunk that declares more audio than the bytes after it (a decoder would take the
// header's word for the length), and a chunk named by four zero bytes, which is no chunk but an
// empty stretch of the file, such as the holes of a sparse one: GStreamer's parser walks those
// eight bytes at a time, for ever on a large file. It goes on reading chunks past the audio, so
// those are judged too; there a short stretch of zeros, which some writers leave at the end, costs
// it nothing and passes.
std::optional<std::string> wavFault(const ReadAt& read, std::uint64_t fileSize);

// The same for a file whose first bytes are `head`, judged from those alone.
std::optional<std::string> wavHeaderFault(std::string_view head, std::uint64_t fileSize);

// The same for an open file, read through its descriptor; nothing for one that cannot be read.
std::optional<std::string> wavFileFault(int fd);

}  // namespace quorl
