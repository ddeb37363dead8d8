#pragma once

#include "lib/app_config.h"
#include "lib/embedded_asset.h"

namespace quorl {

// Built once at start-up and never changed afterwards.
struct AppContext {
  AppConfig config;
  const EmbeddedAssets* assets = nullptr;
};

}  // namespace quorl
