#pragma once

#include <string>
#include <vector>

#include "lib/embedded_asset.h"

namespace quorl::gtk {

// The scripts the page starts with, and the hashes of every one for the content security policy,
// which lets exactly these run. The page learns the per-run values (its frame token, the
// local-file server's address) from scripts made now, so their hashes can only be taken now.
struct PageScripts {
  std::vector<std::string> scripts;  // in the order they run
  std::vector<std::string> hashes;
};

PageScripts makePageScripts(const EmbeddedAssets& assets, std::string frameTokenScript,
                            const std::string& localFilesUrl);

}  // namespace quorl::gtk
