#pragma once

// What each platform adapter (src/platform/gtk on Linux) provides to the logic; nothing outside an
// adapter sees its toolkit.

#include "lib/app_context.h"
#include "lib/services.h"

namespace quorl::platform {

// Starts the application and runs it until it ends; answers the exit status.
int runApplication(const AppContext& context, const Services& services);

}  // namespace quorl::platform
