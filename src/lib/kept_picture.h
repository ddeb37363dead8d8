#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorl {

// A picture's size in pixels.
struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The size a PNG file declares in its header (the signature, then an IHDR chunk first, as the
// format requires), or nothing when `bytes` does not begin as a PNG does. Only the header is read:
// what follows is for the decoder to judge.
std::optional<PictureSize> pngSize(std::string_view bytes);

// The most bytes a kept picture of the window's view at `size` may take: the raw pixels and a
// margin for the format's own. A larger file is not the view's picture.
std::size_t maxKeptPictureBytes(PictureSize size);

// Whether `bytes` can be the kept picture of a view of `expected` pixels: a PNG of exactly that
// size and no larger than a picture of it can be.
bool fitsKeptPicture(std::string_view bytes, PictureSize expected);

}  // namespace quorl
