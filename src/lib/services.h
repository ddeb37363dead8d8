#pragma once

// The application as the logic sees it: what a handler may ask of the running program, and the
// services the logic hands to a platform adapter to run.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge_commands.h"
#include "lib/bridge_events.h"
#include "lib/json.h"
#include "lib/result.h"

namespace quorl {

// What a handler may ask of the running application. Callable from any thread: window requests
// are carried over to the main thread by the adapter.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual bool hasWindow(std::string_view label) = 0;
  virtual bool showWindow(std::string_view label) = 0;
  virtual bool focusWindow(std::string_view label) = 0;
  // Calls every current subscriber of the event in the page with {payload}.
  virtual bool emit(event::Event event) = 0;
};

// The program's own commands, answered synchronously on the main thread.
using CommandHandler = std::function<Result<Json>(command::ProgramCall call)>;

// Called on a worker thread for each later launch, one at a time, in arrival order.
using SecondLaunchHandler =
    std::function<void(Shell& shell, const std::vector<std::string>& args, const std::string& cwd)>;

// The services run() registers, in registration order.
struct Services {
  SecondLaunchHandler secondLaunch;
  CommandHandler commands;
};

}  // namespace quorl
