#pragma once

namespace quorl {

// Registers the services, builds the application context and runs the application. Returns only
// when the application has ended normally; fatal start-up failures end the process with 101.
void run();

}  // namespace quorl
