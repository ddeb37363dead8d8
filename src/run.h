#pragma once

#include <string>
#include <vector>

namespace quorl {

// Registers the services, builds the application context and runs the application with the
// process's `arguments` (program path first); answers its exit status (101 when it could not
// start). A context that cannot be built ends the process with 101 at once.
int run(std::vector<std::string> arguments);

}  // namespace quorl
