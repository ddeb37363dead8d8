#pragma once

#include <webkit/webkit.h>

#include <string>

#include "lib/embedded_asset.h"

namespace quorl::gtk {

// Answers the web view's requests to the page's own origin from the embedded table. Documents
// carry `policy` as their Content-Security-Policy header.
struct AssetScheme {
  const EmbeddedAssets* assets;
  std::string policy;
};

void registerAssetScheme(WebKitWebContext* context, const char* scheme, AssetScheme& service);

}  // namespace quorl::gtk
