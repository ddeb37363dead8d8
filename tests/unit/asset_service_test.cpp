/*
 * Checks how a request path becomes an answer: assetNameOf turns the path into a name, and
 * lookupAsset finds it in a table of Brotli-compressed files, decompresses it, settles the media
 * type and attaches the policy to documents. Fixture builds a small table for this, and sniff
 * stands in for the real type detection. Separate tests cover the text of the content security
 * policy and the table built into the program, so the last one depends on the built page and
 * sound.
 */
#include "assets/asset_service.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "brotli_compress.h"
#include "lib/app_config.h"
#include "lib/embedded_asset.h"

namespace quorl {
namespace {

using testing::brotliCompress;

// Recognises only what the tests need, and calls scripts and styles plain text, as GIO does.
std::optional<std::string> sniff(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("RIFF") && text.substr(8, 4) == "WAVE") return "audio/x-wav";
  if (text.starts_with("<!doctype html>")) return "text/html";
  return "text/plain";
}

const std::string kDocument = "<!doctype html><title>page</title>";
const std::string kDocsDocument = "<!doctype html><title>docs</title>";
const std::string kScript = "console.log(1);";
// The length is given because the text holds NUL bytes; without it the string would end after five
// characters.
const std::string kSound = std::string("RIFF\x24\0\0\0WAVEfmt ", 16);

// Owns what the table refers to: table looks into files, whose entries look into the buffers in
// compressed. These must stay unchanged while the table is in use, and a copied Fixture would have
// a table that still looks into the original.
struct Fixture {
  std::vector<std::vector<std::uint8_t>> compressed;
  std::vector<EmbeddedAsset> files;
  EmbeddedAssets table;

  Fixture() {
    const std::vector<std::pair<std::string_view, std::string_view>> contents = {
        {"/index.html", kDocument},      {"/docs/index.html", kDocsDocument},
        {"/assets/app.js", kScript},     {"/sound.wav", kSound},
        {"/purrs/cat purr.wav", kSound},
    };
    compressed.reserve(contents.size() + 1);
    for (const auto& [path, text] : contents) {
      compressed.push_back(brotliCompress(text));
      files.push_back({path, compressed.back(), text.size()});
    }
    static constexpr std::uint8_t kGarbage[] = {0xff, 0x00, 0x13, 0x37};
    // Listed like the other entries, but its bytes cannot be decompressed, so the name is found
    // and the lookup fails only at that later step.
    files.push_back({"/broken.js", kGarbage, 10});
    table = EmbeddedAssets{files, {}, {}};
  }
};

TEST(AssetService, ServesEachRequestFromTheTableOrFallsBackToTheDocument) {
  const Fixture fixture;
  struct Case {
    const char* name;
    const char* urlPath;
    const std::string* bytes;
    const char* mediaType;
    bool withPolicy;
  };
  // A folder's own page is tried before the fallback: "/docs" names no file and gets
  // docs/index.html, whereas a name that leads nowhere gets the main document.
  const std::vector<Case> cases = {
      {"bare origin", "", &kDocument, "text/html", true},
      {"root", "/", &kDocument, "text/html", true},
      {"html suffix added", "/index", &kDocument, "text/html", true},
      {"index of a folder", "/docs", &kDocsDocument, "text/html", true},
      {"one trailing slash removed", "/docs/", &kDocsDocument, "text/html", true},
      {"missing asset falls back to the document", "/assets/missing-1234.js", &kDocument,
       "text/html", true},
      {"plain text sniffed, extension decides", "/assets/app.js", &kScript, "text/javascript",
       false},
      {"query and fragment ignored", "/sound.wav?v=2#t=1", &kSound, "audio/x-wav", false},
      {"escaped blank", "/purrs/cat%20purr.wav", &kSound, "audio/x-wav", false},
      {"undecodable entry counts as missing", "/broken.js", &kDocument, "text/html", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto served = lookupAsset(assetNameOf(c.urlPath), fixture.table, "the-policy", sniff);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->bytes, *c.bytes);
    EXPECT_EQ(served->mediaType, c.mediaType);
    EXPECT_EQ(served->policy.has_value(), c.withPolicy);
    if (c.withPolicy) {
      EXPECT_EQ(*served->policy, "the-policy");
    }
  }
}

TEST(AssetService, NamesRequestPaths) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", "index.html"},
      {"/", "index.html"},
      {"/a%2Fb", "a/b"},
      {"/%C3%A9.js", "\xC3\xA9.js"},
      {"/%FF.js", "\xEF\xBF\xBD.js"},  // invalid UTF-8 becomes U+FFFD
      {"/x.js#frag?no", "x.js"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(assetNameOf(path), name) << path;
}

TEST(AssetService, WithoutADocumentNothingIsFound) {
  const auto compressed = brotliCompress(kScript);
  const EmbeddedAsset files[] = {{"/app.js", compressed, kScript.size()}};
  // The table has no index.html, so the fallback has nothing to give and the result is empty.
  EXPECT_FALSE(lookupAsset("missing.js", EmbeddedAssets{files, {}, {}}, "", sniff));
}

TEST(ContentSecurityPolicy, ListsTheScriptHashesAfterSelfAndNothingInStyles) {
  const std::array<std::string, 3> hashes = {"aaa=", "bbb=", "ccc="};
  // The origin goes into connect-src, img-src and media-src. No hash may reach style-src: browsers
  // ignore 'unsafe-inline' in a directive that also holds a hash, so inline styles would stop
  // working.
  EXPECT_EQ(contentSecurityPolicy(hashes, "http://127.0.0.1:4321"),
            "default-src 'self'; "
            "script-src 'self' 'sha256-aaa=' 'sha256-bbb=' 'sha256-ccc='; "
            "connect-src ipc: http://127.0.0.1:4321 asset: blob: data:; "
            "style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: asset: http://127.0.0.1:4321; "
            "media-src 'self' asset: http://127.0.0.1:4321 blob: data:");
}

TEST(EmbeddedAssets, CarryTheBuiltPageThePurrAndTheScriptHashes) {
  const auto& assets = embeddedAssets();
  const auto document = lookupAsset("index.html", assets, "p", sniff);
  ASSERT_TRUE(document);
  EXPECT_NE(document->bytes.find("<div id=\"root\"></div>"), std::string::npos);
  const auto purr = lookupAsset("purrs/cat-purr-active-loop.wav", assets, "p", sniff);
  ASSERT_TRUE(purr);
  // The exact size ties the test to this one recording; another sound in its place needs the
  // number changed here.
  EXPECT_EQ(purr->bytes.size(), 733218u);
  EXPECT_EQ(purr->mediaType, "audio/x-wav");
  EXPECT_FALSE(purr->policy);
  EXPECT_EQ(assets.scriptHashes.size(), assets.initScripts.size());
  EXPECT_EQ(assets.initScripts.size(), 2u);  // the third, with per-run values, is hashed at start
}

}  // namespace
}  // namespace quorl
