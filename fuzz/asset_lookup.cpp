// A request path for the page's own scheme, named and looked up: whatever the path holds, the
// name is UTF-8 text, and the answer is an intact entry of the table, the document at the least.
//
// Input: the URL path as the web view hands it over.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_service.h"
#include "brotli_compress.h"
#include "fuzz_check.h"
#include "lib/embedded_asset.h"
#include "lib/text.h"

using quorl::fuzz::require;

namespace {

struct Entry {
  std::string_view path;
  std::string_view contents;
};

// Folders with and without an index, a name that is a prefix of another, escapes' targets.
constexpr Entry kEntries[] = {
    {"/index.html", "<!doctype html><title>page</title>"},
    {"/docs/index.html", "<!doctype html><title>docs</title>"},
    {"/docs.html", "<!doctype html><title>docs page</title>"},
    {"/assets/app.js", "console.log(1);"},
    {"/assets/app.js.map", "{}"},
    {"/purrs/cat purr.wav", "RIFF\x24\0\0\0WAVEfmt "},
    {"/\xC3\xA9t\xC3\xA9.css", "body{}"},
};

struct Table {
  std::vector<std::vector<std::uint8_t>> compressed;
  std::vector<quorl::EmbeddedAsset> files;
  quorl::EmbeddedAssets assets;

  Table() {
    compressed.reserve(std::size(kEntries));
    for (const auto& entry : kEntries) {
      compressed.push_back(quorl::testing::brotliCompress(entry.contents));
      files.push_back({entry.path, compressed.back(), entry.contents.size()});
    }
    // Present but undecodable: looked up, then passed over.
    static constexpr std::uint8_t kGarbage[] = {0xff, 0x00, 0x13, 0x37};
    files.push_back({"/broken.js", kGarbage, 10});
    assets = quorl::EmbeddedAssets{files, {}, {}};
  }
};

std::unique_ptr<Table> table;

std::optional<std::string> sniff(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("<!doctype html>")) return "text/html";
  return "text/plain";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  table = std::make_unique<Table>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view urlPath(reinterpret_cast<const char*>(data), size);
  const auto name = quorl::assetNameOf(urlPath);
  require(!name.empty(), "a request always names something");
  require(quorl::isValidUtf8(name), "a name is UTF-8 text");

  const auto served = quorl::lookupAsset(name, table->assets, "the-policy", sniff);
  require(served.has_value(), "the document answers whatever is not found");
  const auto* entry = std::find_if(std::begin(kEntries), std::end(kEntries),
                                   [&](const Entry& e) { return e.contents == served->bytes; });
  require(entry != std::end(kEntries), "what is served is an intact entry");
  require(served->policy.has_value() == entry->path.ends_with(".html"),
          "documents and only documents carry the policy");
  require(!served->policy || *served->policy == "the-policy", "the policy is passed on as given");

  const auto exact = std::find_if(std::begin(kEntries), std::end(kEntries),
                                  [&](const Entry& e) { return e.path.substr(1) == name; });
  require(exact == std::end(kEntries) || exact->contents == served->bytes,
          "an entry named exactly is the one served");
  return 0;
}
