/*
 * Answers a request path with the decompressed bytes of an embedded table entry, their media type
 * and, for HTML names, a policy. assetNameOf turns the path into a name, and lookupAsset tries
 * that name's variants in order until one is found and decodes. Nothing is kept between calls, and
 * the table is only read.
 */
#include "assets/asset_service.h"

#include <brotli/decode.h>

#include <array>

#include "lib/text.h"

namespace quorl {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

const EmbeddedAsset* find(const EmbeddedAssets& assets, std::string_view key) {
  for (const auto& asset : assets.files) {
    if (asset.path == key) return &asset;
  }
  return nullptr;
}

// Every request decodes the whole entry again: no decoded copy is kept in memory.
std::optional<std::string> decode(const EmbeddedAsset& asset) {
  std::string bytes(asset.size, '\0');
  std::size_t size = bytes.size();
  const auto result = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &size,
                                              reinterpret_cast<std::uint8_t*>(bytes.data()));
  // A longer result fails for want of room in the buffer; a shorter one succeeds, so only the size
  // comparison catches it.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size) return std::nullopt;
  return bytes;
}

std::string mediaTypeOf(std::string_view name, const std::string& bytes,
                        const MediaTypeSniffer& sniff) {
  const auto sniffed =
      sniff(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // Plain text is too vague an answer for scripts and styles, so the extension decides first; with
  // no match it stands.
  if (sniffed && *sniffed != "text/plain") return *sniffed;
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> byExtension = {{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
  }};
  for (const auto& [extension, type] : byExtension) {
    if (endsWith(name, extension)) return std::string(type);
  }
  return sniffed.value_or("application/octet-stream");
}

}  // namespace

std::string assetNameOf(std::string_view urlPath) {
  // Cut before decoding, so an escaped "%3F" stays part of the name.
  urlPath = urlPath.substr(0, urlPath.find_first_of("?#"));
  if (!urlPath.empty() && urlPath.back() == '/') urlPath.remove_suffix(1);
  // A malformed escape cannot name a key, so it falls through to the document.
  std::string path = toValidUtf8(percentDecode(urlPath).value_or(std::string(urlPath)));
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  // An escaped slash can leave nothing here: "%2F" decodes to "/", which was just removed.
  return path.empty() ? "index.html" : path;
}

std::optional<ServedAsset> lookupAsset(std::string_view name, const EmbeddedAssets& assets,
                                       std::string_view policy, const MediaTypeSniffer& sniff) {
  const std::string base(name);
  for (const auto& candidate :
       {base, base + ".html", base + "/index.html", std::string("index.html")}) {
    const auto* asset = find(assets, "/" + candidate);
    if (!asset) continue;
    auto bytes = decode(*asset);
    if (!bytes) continue;
    ServedAsset served{std::move(*bytes), "", std::nullopt};
    // Typed by the candidate, not the name asked for: "docs" may be answered by "docs.html".
    served.mediaType = mediaTypeOf(candidate, served.bytes, sniff);
    if (endsWith(candidate, ".html")) served.policy = std::string(policy);
    return served;
  }
  return std::nullopt;
}

}  // namespace quorl
