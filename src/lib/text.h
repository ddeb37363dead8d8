#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorl {

// Paths and arguments are bytes on Linux, but everything that crosses to the page is JSON text,
// so each conversion to text goes through here.

// The bytes as UTF-8 text: each maximal invalid subpart (an overlong form, a surrogate, a code
// point above U+10FFFF, a stray or truncated sequence) becomes one U+FFFD, the way web decoders
// do, so the page shows the same replacement characters it would show for the raw bytes.
std::string toValidUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

// JSON text with every escaped surrogate that is not half of a pair ("\ud800" alone) turned into
// "\ufffd": the page's strings are UTF-16 and may hold one, which a JSON parser refuses, so one
// lone half would otherwise fail a whole call. Everything else is left as it is.
std::string replaceLoneSurrogateEscapes(std::string_view json);

// %XX escapes (either hex case) back to bytes. Nothing else is special: '+' stays '+'. A '%' not
// followed by two hex digits makes the whole text malformed.
std::optional<std::string> percentDecode(std::string_view text);

// Whether the texts are the same once ASCII letters are folded to lower case; other bytes, UTF-8
// included, must match exactly. Enough for file extensions and names chosen from a fixed list.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace quorl
