/*
 * Turns raw tag values into ones fit to show, or nothing. Text is checked as UTF-8 once, then read
 * code point by code point, each one dropped, turned into a space or copied byte for byte. The
 * check has to come first, since the decoder takes the length from the lead byte and reads on
 * without testing bounds.
 */
#include "lib/track_tags.h"

#include <climits>

#include "lib/text.h"

namespace quorl {
namespace {

// The code point starting at `at` in valid UTF-8, and its length in bytes.
struct CodePoint {
  char32_t value;
  std::size_t length;
};

CodePoint readCodePoint(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The lead byte gives its low bits and each later byte six more: C3 A9 becomes 3 << 6 | 0x29,
  // which is 0xE9.
  char32_t value = length == 1   ? lead
                   : length == 2 ? lead & 0x1Fu
                   : length == 3 ? lead & 0x0Fu
                                 : lead & 0x07u;
  for (std::size_t i = 1; i < length; ++i) {
    value = value << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
  }
  return {value, length};
}

bool isLineBreakOrTab(char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r'; }

bool isRemoved(char32_t c) {
  const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
  const bool reordering = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
                          c == 0x200E || c == 0x200F || c == 0x061C;
  return control || reordering || c == 0xFEFF;
}

}  // namespace

std::optional<std::string> tagText(std::string_view raw) {
  if (!isValidUtf8(raw)) return std::nullopt;
  std::string text;
  for (std::size_t at = 0; at < raw.size();) {
    const auto [c, length] = readCodePoint(raw, at);
    const auto bytes = raw.substr(at, length);
    at += length;
    // Tested before isRemoved, which matches these too and would run the words around them
    // together.
    if (isLineBreakOrTab(c)) {
      // One space for a run of them, and none to lead.
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else if (!isRemoved(c)) {
      if (c == U' ' && text.empty()) continue;
      // What follows the cut can only be dropped: stop reading there.
      if (text.size() + bytes.size() > kTagTextLimit) break;
      text += bytes;
    }
    if (text.size() >= kTagTextLimit) break;
  }
  // Trimmed after the loop because the cut itself may leave a space at the end.
  const auto end = text.find_last_not_of(' ');
  if (end == std::string::npos) return std::nullopt;
  text.resize(end + 1);
  return text;
}

std::optional<int> tagTrackNumber(std::uint64_t raw) {
  // Ruled out before the cast, which could otherwise change the number.
  if (raw == 0 || raw > INT_MAX) return std::nullopt;
  return static_cast<int>(raw);
}

}  // namespace quorl
