/*
 * Lists the page's start-up scripts in running order and collects their hashes, which are SHA-256
 * digests in base64. The embedded scripts bring ready-made hashes with the assets, so only the two
 * scripts made at run time are hashed here.
 */
#include "platform/gtk/web/page_scripts.h"

#include <glib.h>

#include "lib/json.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {
namespace {

std::string sha256Base64(std::string_view text) {
  GChecksumPtr checksum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data()),
                    static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &length);
  GCharPtr encoded(g_base64_encode(digest, length));
  return encoded.get();
}

}  // namespace

PageScripts makePageScripts(const EmbeddedAssets& assets, std::string frameTokenScript,
                            const std::string& localFilesUrl) {
  PageScripts made;
  made.scripts.push_back(std::move(frameTokenScript));
  for (auto script : assets.initScripts) made.scripts.emplace_back(script);
  // Dumping through Json quotes and escapes the address, giving a valid string literal.
  made.scripts.push_back("Object.defineProperty(window, \"__QUORL_LOCAL_FILES__\", { value: " +
                         Json(localFilesUrl).dump() + " });\n");
  made.hashes.assign(assets.scriptHashes.begin(), assets.scriptHashes.end());
  // Relies on the token script being pushed first and the address script last.
  made.hashes.push_back(sha256Base64(made.scripts.front()));
  made.hashes.push_back(sha256Base64(made.scripts.back()));
  return made;
}

}  // namespace quorl::gtk
