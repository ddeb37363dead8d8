#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace quorl {

// The first location of each track of an XSPF playlist's trackList, in order, its character
// references decoded; a relative or absolute reference percent-decoded to a path, a URI with a
// scheme left as it is. The text must be UTF-8 already. An error, with a sentence the user can
// read, for text that is not well-formed XML as far as a playlist needs (tags that do not nest,
// an unknown entity, a root other than <playlist>), for elements nested deeper than any playlist
// does, or for more than `maxEntries` tracks.
Result<std::vector<std::string>> parseXspf(std::string_view text, std::size_t maxEntries);

}  // namespace quorl
