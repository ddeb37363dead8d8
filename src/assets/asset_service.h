#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/embedded_asset.h"

namespace quorl {

struct ServedAsset {
  std::string bytes;
  std::string mediaType;
  std::optional<std::string> policy;  // only for documents
};

// Recognises a media type from a file's leading bytes, or answers nothing.
using MediaTypeSniffer = std::function<std::optional<std::string>(std::span<const std::uint8_t>)>;

// The table key a request URL's path stands for: query and fragment dropped, one trailing "/"
// removed, percent-decoded (invalid UTF-8 becomes U+FFFD), the leading "/" removed, and
// "index.html" for the empty path.
std::string assetNameOf(std::string_view urlPath);

// Looks `name` up as itself, with ".html", with "/index.html", and finally as "index.html", and
// decodes the first candidate that is present and intact. Documents carry `policy`.
std::optional<ServedAsset> lookupAsset(std::string_view name, const EmbeddedAssets& assets,
                                       std::string_view policy, const MediaTypeSniffer& sniff);

}  // namespace quorl
