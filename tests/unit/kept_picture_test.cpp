#include "lib/kept_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorl {
namespace {

std::string bigEndian(std::uint32_t value) {
  return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// A PNG's signature and the header chunk, as the format starts; `rest` stands for what follows.
std::string pngStart(std::uint32_t width, std::uint32_t height, std::string type = "IHDR",
                     std::uint32_t length = 13) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(length) + type + bigEndian(width) +
         bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5) + "crc.";
}

TEST(KeptPicture, TrustsOnlyAPngOfTheViewsSize) {
  const PictureSize view{1120, 760};
  struct Case {
    const char* name;
    std::string bytes;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"the view's size", pngStart(1120, 760) + "IDAT...", true},
      {"another width", pngStart(1119, 760), false},
      {"another height", pngStart(1120, 761), false},
      {"the size of a view twice as large", pngStart(2240, 1520), false},
      {"nothing", "", false},
      {"cut short in the header", pngStart(1120, 760).substr(0, 20), false},
      {"the signature only", std::string("\x89PNG\r\n\x1a\n", 8), false},
      {"another format", "\xff\xd8\xff\xe0" + pngStart(1120, 760).substr(4), false},
      {"another chunk first", pngStart(1120, 760, "tEXt"), false},
      {"a header chunk of another length", pngStart(1120, 760, "IHDR", 14), false},
      {"more bytes than a picture of that size can take",
       pngStart(1120, 760) + std::string(maxKeptPictureBytes(view), '\0'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(fitsKeptPicture(c.bytes, view), c.fits) << c.name;
}

TEST(KeptPicture, ReadsTheDeclaredSizeAndRefusesImpossibleOnes) {
  EXPECT_EQ(pngSize(pngStart(3, 2)), (PictureSize{3, 2}));
  EXPECT_EQ(pngSize(pngStart(0, 760)), std::nullopt);
  EXPECT_EQ(pngSize(pngStart(1120, 0)), std::nullopt);
  // Sides beyond any screen, which a size computed from them would overflow.
  EXPECT_EQ(pngSize(pngStart(0x7fffffff, 0x7fffffff)), std::nullopt);
  EXPECT_EQ(pngSize(pngStart(0xffffffff, 1)), std::nullopt);
}

TEST(KeptPicture, AllowsAnUncompressedPictureOfTheSize) {
  // Four bytes a pixel and a filter byte a row, as a picture of noise deflates to at worst.
  EXPECT_GE(maxKeptPictureBytes({1120, 760}), std::size_t{(1120 * 4 + 1) * 760});
  EXPECT_EQ(maxKeptPictureBytes({0, 760}), 0u);
}

}  // namespace
}  // namespace quorl
