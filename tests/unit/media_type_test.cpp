#include "platform/gtk/glib/media_type.h"

#include <gtest/gtest.h>

#include <string>

namespace quorl::gtk {
namespace {

std::optional<std::string> sniffText(std::string_view text, const char* name = nullptr) {
  return sniffMediaType(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        name);
}

TEST(MediaType, RecognisesTheServedKindsFromTheirLeadingBytes) {
  EXPECT_EQ(sniffText(std::string("RIFF\x24\x10\0\0WAVEfmt \x10\0\0\0", 20)), "audio/x-wav");
  EXPECT_EQ(sniffText("<!doctype html>\n<html lang=\"en\">"), "text/html");
  // Scripts and styles have no signature: plain text, so the asset service falls back to the
  // name's extension.
  EXPECT_EQ(sniffText("const a = 1;\nexport { a };\n"), "text/plain");
  EXPECT_EQ(sniffText(std::string("ID3\x04\0\0\0\0\0\0", 10), "song.mp3"), "audio/mpeg");
}

}  // namespace
}  // namespace quorl::gtk
