#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace quorl {

// Whether `value` holds objects and arrays no more than `limit` deep, counting the top level as
// 1. Copying, comparing and writing JSON recurse once per level, so anything from outside is
// measured here first, walking with an explicit stack to stay off the call stack itself.
template <class JsonValue>
bool withinNestingLimit(const JsonValue& value, std::size_t limit) {
  std::vector<std::pair<const JsonValue*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [current, depth] = pending.back();
    pending.pop_back();
    if (!current->is_structured()) continue;
    if (depth > limit) return false;
    for (const auto& child : *current) pending.emplace_back(&child, depth + 1);
  }
  return true;
}

// The same measure taken on JSON text, before it is parsed: parsing into an ordered object copies
// the members already read whenever it grows, recursively. Brackets inside strings do not count;
// the text need not be valid, the parser judges that afterwards.
inline bool textWithinNestingLimit(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (inString) {
      if (c == '\\') {
        ++at;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace quorl
