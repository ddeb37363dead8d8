#pragma once

// The few operations the host's logic needs from a platform. Each platform adapter
// (src/platform/gtk on Linux) implements them; nothing outside an adapter sees its toolkit.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app_context.h"
#include "lib/result.h"

namespace quorl::platform {

// Ordered, so records reach the page with their keys in the order they are declared.
using Json = nlohmann::ordered_json;

// What a handler may ask of the running application. Callable from any thread: window requests
// are carried over to the main thread by the adapter.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual bool hasWindow(std::string_view label) = 0;
  virtual bool showWindow(std::string_view label) = 0;
  virtual bool focusWindow(std::string_view label) = 0;
  // Calls every current subscriber of `event` in the page with {payload}.
  virtual bool emit(std::string_view event, const Json& payload) = 0;
};

// The program's own commands, answered synchronously on the main thread.
using CommandHandler = std::function<Result<Json>(std::string_view command, const Json& args)>;

// Called on a worker thread for each later launch, one at a time, in arrival order.
using SecondLaunchHandler =
    std::function<void(Shell& shell, const std::vector<std::string>& args, const std::string& cwd)>;

// The services run() registers, in registration order.
struct Services {
  bool fileDialog = false;
  SecondLaunchHandler secondLaunch;
  bool keyValueStore = false;
  CommandHandler commands;
};

// Starts the application and runs it until it ends; answers the exit status.
int runApplication(const AppContext& context, const Services& services);

// This process's arguments as the system handed them over, program path first.
std::vector<std::string> processArguments();

}  // namespace quorl::platform
