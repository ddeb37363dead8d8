#include "lib/commands.h"

#include "lib/audio_files.h"
#include "lib/command_arguments.h"
#include "lib/launch_request.h"

namespace quorl {
namespace {

Result<platform::Json> resolveCommand(const platform::Json& args) {
  const auto paths = requiredArgument(args, "paths");
  if (!paths.ok()) return paths.error();
  const auto cwd = requiredArgument(args, "cwd");
  if (!cwd.ok()) return cwd.error();
  if (!paths.value()->is_array()) return Error{"invalid type for key paths: expected an array"};
  if (!cwd.value()->is_string()) return Error{"invalid type for key cwd: expected a string"};
  std::vector<std::string> inputs;
  inputs.reserve(paths.value()->size());
  for (const auto& path : *paths.value()) {
    if (!path.is_string()) return Error{"invalid type for key paths: expected strings"};
    inputs.push_back(path.get<std::string>());
  }
  platform::Json answer = platform::Json::array();
  for (auto& file : resolveAudioFiles(inputs, cwd.value()->get<std::string>())) {
    answer.push_back(file);
  }
  return answer;
}

}  // namespace

Result<platform::Json> handleCommand(std::string_view command, const platform::Json& args,
                                     const std::vector<std::string>& processArgs) {
  if (command == "get_initial_cli_request") {
    if (!args.is_object()) return Error{"invalid args: expected an object"};
    return platform::Json(initialCliRequest(processArgs));
  }
  if (command == "resolve_audio_files") return resolveCommand(args);
  return Error{"command " + std::string(command) + " not found"};
}

}  // namespace quorl
