#pragma once

#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace quorl {

// The program's own commands: get_initial_cli_request and resolve_audio_files. Arguments are
// decoded by key before anything runs; a missing or mistyped one fails the call.
Result<platform::Json> handleCommand(std::string_view command, const platform::Json& args,
                                     const std::vector<std::string>& processArgs);

}  // namespace quorl
