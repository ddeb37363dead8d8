// The view's picture kept in the cache, as found there at start: whatever the bytes, the size
// read from them is one a window can have, and only a file of exactly the view's size, within the
// bound for that size, is taken.
//
// Input: the file's bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/kept_picture.h"

using quorl::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  constexpr quorl::PictureSize view{1120, 760};
  const auto declared = quorl::pngSize(bytes);
  if (quorl::fitsKeptPicture(bytes, view)) {
    require(declared == view, "a picture taken declares the view's size");
    require(bytes.size() <= quorl::maxKeptPictureBytes(view), "a picture taken is within its bound");
  }
  if (!declared) return 0;
  require(declared->width > 0 && declared->height > 0, "a declared size has pixels");
  require(declared->width <= 16384 && declared->height <= 16384, "a declared size fits a screen");
  const quorl::PictureSize other{declared->width + 1, declared->height};
  require(!quorl::fitsKeptPicture(bytes, other), "a picture of another size is not taken");
  return 0;
}
