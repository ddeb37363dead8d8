#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorl {

// One file of the page, carried Brotli-compressed inside the executable.
struct EmbeddedAsset {
  std::string_view path;  // absolute, as "/index.html"
  std::span<const std::uint8_t> brotli;
  std::size_t size;  // decoded bytes
};

// The table generated from the UI build, with the host's fixed initialisation scripts and their
// SHA-256 policy hashes (Base64), computed when the program is built.
struct EmbeddedAssets {
  std::span<const EmbeddedAsset> files;
  std::span<const std::string_view> initScripts;
  std::span<const std::string_view> scriptHashes;
};

const EmbeddedAssets& embeddedAssets();

}  // namespace quorl
