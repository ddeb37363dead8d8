#include "lib/wav_header.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quorl {
namespace {

std::uint32_t littleEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// Writers that stream a WAV before knowing its length leave this in the data chunk's size.
constexpr std::uint32_t kUnknownLength = 0xffffffff;
// Past the audio, empty space shorter than this is taken for padding.
constexpr std::uint64_t kTrailingPadding = 64 * 1024;
// Chunks looked at in all, each a read of its own; a file of more is left to the decoder.
constexpr int kMostChunks = 128;

}  // namespace

std::optional<std::string> wavFault(const ReadAt& read, std::uint64_t fileSize) {
  const auto form = read(0, 12);
  if (form.size() < 12 || form.substr(0, 4) != "RIFF" || form.substr(8, 4) != "WAVE") {
    return std::nullopt;
  }
  std::uint64_t at = 12;
  bool audio = false;
  for (int chunk = 0; chunk < kMostChunks; ++chunk) {
    const auto header = read(at, 8);
    if (header.size() < 8) return std::nullopt;
    const auto id = std::string_view(header).substr(0, 4);
    const std::uint64_t size = littleEndian32(std::string_view(header).substr(4, 4));
    if (id == std::string_view("\0\0\0\0", 4) && (!audio || fileSize - at >= kTrailingPadding)) {
      return "its header runs into empty space";
    }
    if (id == "data" && !audio) {
      const std::uint64_t start = at + 8;
      const std::uint64_t held = fileSize > start ? fileSize - start : 0;
      if (size != kUnknownLength && size > held) {
        return "its header declares " + std::to_string(size) + " bytes of audio, the file holds " +
               std::to_string(held);
      }
      audio = true;
    }
    // Chunks are padded to an even length.
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

std::optional<std::string> wavHeaderFault(std::string_view head, std::uint64_t fileSize) {
  return wavFault(
      [head](std::uint64_t offset, std::size_t count) {
        return offset < head.size() ? std::string(head.substr(offset, count)) : std::string();
      },
      fileSize);
}

std::optional<std::string> wavFileFault(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return std::nullopt;
  return wavFault(
      [fd](std::uint64_t offset, std::size_t count) {
        std::string bytes(count, '\0');
        const auto got = pread(fd, bytes.data(), count, static_cast<off_t>(offset));
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
      },
      static_cast<std::uint64_t>(status.st_size));
}

}  // namespace quorl
