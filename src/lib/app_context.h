#pragma once

#include <string>
#include <vector>

#include "lib/app_config.h"
#include "lib/embedded_asset.h"

namespace quorl {

// Built once at start-up and never changed afterwards.
struct AppContext {
  AppConfig config;
  const EmbeddedAssets* assets = nullptr;
  // The process's arguments as main() received them, program path first.
  std::vector<std::string> arguments;
};

}  // namespace quorl
