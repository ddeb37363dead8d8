#include "lib/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quorl {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How the sequence starting at `at` reads: `valid` with the length of one well-formed code
// point, or not valid with the length of its maximal invalid subpart (at least one byte).
struct Sequence {
  bool valid;
  std::size_t length;
};

Sequence readSequence(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(bytes[at]);
  if (lead < 0x80) return {true, 1};

  std::size_t needed = 0;
  // Bounds of the first continuation byte: narrower after E0, ED, F0 and F4, which is what
  // excludes overlong forms, surrogates and code points above U+10FFFF.
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return {false, 1};
  }

  std::size_t length = 1;
  for (; length <= needed; ++length) {
    if (at + length >= bytes.size()) return {false, length};
    const auto next = static_cast<std::uint8_t>(bytes[at + length]);
    if (next < lower || next > upper) return {false, length};
    lower = 0x80;
    upper = 0xBF;
  }
  return {true, length};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the "\uXXXX" escape at `at`, or nothing.
std::optional<unsigned> escapedUnit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit << 4 | static_cast<unsigned>(digit);
  }
  return unit;
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Sequence sequence = readSequence(bytes, at);
    if (!sequence.valid) return false;
    at += sequence.length;
  }
  return true;
}

std::string toValidUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t validFrom = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const Sequence sequence = readSequence(bytes, at);
    if (!sequence.valid) {
      text.append(bytes.substr(validFrom, at - validFrom));
      text.append(kReplacement);
      validFrom = at + sequence.length;
    }
    at += sequence.length;
  }
  text.append(bytes.substr(validFrom));
  return text;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') {
      bytes.push_back(text[at]);
      continue;
    }
    if (at + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[at + 1]);
    const int low = hexValue(text[at + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
    at += 2;
  }
  return bytes;
}

std::string replaceLoneSurrogateEscapes(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  bool inString = false;
  for (std::size_t at = 0; at < json.size(); ++at) {
    const char c = json[at];
    if (!inString || c != '\\') {
      if (c == '"') inString = !inString;
      out += c;
      continue;
    }
    const auto unit = escapedUnit(json, at);
    if (!unit || !(isHighSurrogate(*unit) || isLowSurrogate(*unit))) {
      // Another escape: copied whole, so an escaped quote or backslash is not read as one.
      out.append(json.substr(at, 2));
      ++at;
      continue;
    }
    const auto next = escapedUnit(json, at + 6);
    if (isHighSurrogate(*unit) && next && isLowSurrogate(*next)) {
      out.append(json.substr(at, 12));
      at += 11;
    } else {
      out += "\\ufffd";
      at += 5;
    }
  }
  return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace quorl
