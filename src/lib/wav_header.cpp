#include "lib/wav_header.h"

namespace quorl {
namespace {

std::uint32_t littleEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// Writers that stream a WAV before knowing its length leave this in the data chunk's size.
constexpr std::uint32_t kUnknownLength = 0xffffffff;

}  // namespace

std::optional<std::string> wavHeaderFault(std::string_view head, std::uint64_t fileSize) {
  if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") {
    return std::nullopt;
  }
  std::uint64_t at = 12;
  while (at + 8 <= head.size()) {
    const auto id = head.substr(at, 4);
    const std::uint64_t size = littleEndian32(head.substr(at + 4, 4));
    if (id == std::string_view("\0\0\0\0", 4)) return "its header runs into empty space";
    if (id == "data") {
      const std::uint64_t start = at + 8;
      const std::uint64_t held = fileSize > start ? fileSize - start : 0;
      if (size != kUnknownLength && size > held) {
        return "its header declares " + std::to_string(size) + " bytes of audio, the file holds " +
               std::to_string(held);
      }
      return std::nullopt;
    }
    // Chunks are padded to an even length.
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace quorl
