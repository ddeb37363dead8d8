#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quorl {

// One file of the page, carried Brotli-compressed inside the executable.
struct EmbeddedAsset {
  std::string_view path;  // absolute, as "/index.html"
  std::span<const std::uint8_t> brotli;
};

// The table generated from the UI build, and the SHA-256 policy hashes (Base64) of the host's
// fixed initialisation scripts, computed when the program is built.
struct EmbeddedAssets {
  std::span<const EmbeddedAsset> files;
  std::span<const std::string_view> scriptHashes;
};

const EmbeddedAssets& embeddedAssets();

}  // namespace quorl
