#include "lib/app_config.h"

namespace quorl {

std::string contentSecurityPolicy(std::span<const std::string> scriptHashes,
                                  std::string_view localFileOrigin) {
  std::string scriptSources = "'self'";
  for (const auto& hash : scriptHashes) scriptSources += " 'sha256-" + hash + "'";
  const std::string local(localFileOrigin);
  // Pictures from the local-file server are the covers the host keeps for the tracks.
  return "default-src 'self'; script-src " + scriptSources + "; connect-src ipc: " + local +
         " asset: blob: data:; style-src 'self' 'unsafe-inline'; img-src 'self' data: asset: " +
         local + "; media-src 'self' asset: " + local + " blob: data:";
}

}  // namespace quorl
