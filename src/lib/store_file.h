#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/json_nesting.h"

namespace quorl {

// How deep a store file may nest (see withinNestingLimit). Writing recurses once per level, so
// values nested deeper are refused instead of risking the stack of the thread that saves.
// Preferences need two levels.
inline constexpr std::size_t kStoreNestingLimit = 256;

// The preferences file, byte for byte: a pretty-printed JSON object, two spaces per level, the
// members of every object in ascending byte order of their keys, "{}" and "[]" for empty ones,
// UTF-8 text unescaped, no line feed after the final brace. Numbers are written as the page's
// own JSON.stringify writes them (shortest round-trip digits; whole numbers below 1e21 as plain
// integers, -0 as 0), so the file reads the same whichever side wrote it. Not-finite numbers,
// which JSON cannot hold, become null, again as in the page.
std::string serializeStoreFile(const nlohmann::json& object);

// The file's object, or nothing when the text is not valid JSON, its top level is not an object,
// or it nests deeper than kStoreNestingLimit.
std::optional<nlohmann::json> parseStoreFile(std::string_view text);

// The JSON text of one number, by the rules above.
std::string formatStoreNumber(double value);

}  // namespace quorl
