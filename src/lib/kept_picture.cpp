#include "lib/kept_picture.h"

#include <array>
#include <cstdint>

namespace quorl {
namespace {

constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
// The signature, the chunk's length and type, then its width and height.
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 4 + 4;
// The format keeps each dimension under 2^31; a view is far smaller.
constexpr std::uint32_t kLargestSide = 16384;

std::uint32_t bigEndian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

std::optional<PictureSize> pngSize(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes || bytes.substr(0, kSignature.size()) != kSignature) return {};
  if (bigEndian(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR") return {};
  const auto width = bigEndian(bytes, 16);
  const auto height = bigEndian(bytes, 20);
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return {};
  return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

std::size_t maxKeptPictureBytes(PictureSize size) {
  if (size.width <= 0 || size.height <= 0) return 0;
  // Four bytes a pixel and one a row for its filter, stored uncompressed at worst, plus a margin
  // for the chunks and the deflate blocks' own headers.
  const auto raw =
      (static_cast<std::size_t>(size.width) * 4 + 1) * static_cast<std::size_t>(size.height);
  return raw + raw / 64 + 64 * 1024;
}

bool fitsKeptPicture(std::string_view bytes, PictureSize expected) {
  if (bytes.size() > maxKeptPictureBytes(expected)) return false;
  const auto size = pngSize(bytes);
  return size && *size == expected;
}

}  // namespace quorl
