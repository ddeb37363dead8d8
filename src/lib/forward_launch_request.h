#pragma once

#include <string>
#include <vector>

#include "lib/services.h"

namespace quorl {

// The running instance's handler for a later launch: bring the main window forward, then hand the
// launch's arguments (program path first) and working directory, as the system gave them, to the
// page as "cli-request".
void forwardLaunchRequest(Shell& shell, const std::vector<std::string>& args,
                          const std::string& cwd);

}  // namespace quorl
