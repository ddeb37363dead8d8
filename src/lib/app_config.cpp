#include "lib/app_config.h"

namespace quorl {

std::string contentSecurityPolicy(std::span<const std::string> scriptHashes,
                                  std::string_view localFileOrigin) {
  std::string scriptSources = "'self'";
  for (const auto& hash : scriptHashes) scriptSources += " 'sha256-" + hash + "'";
  const std::string local(localFileOrigin);
  return "default-src 'self'; script-src " + scriptSources + "; connect-src ipc: " + local +
         " asset: blob: data:; style-src 'self' 'unsafe-inline'; img-src 'self' data: asset:; "
         "media-src 'self' asset: " +
         local + " blob: data:";
}

}  // namespace quorl
