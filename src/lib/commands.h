#pragma once

#include <string>
#include <vector>

#include "lib/bridge_commands.h"
#include "lib/json.h"
#include "lib/result.h"

namespace quorl {

// The program's own commands: get_initial_cli_request and resolve_audio_files.
Result<Json> handleCommand(command::ProgramCall call, const std::vector<std::string>& processArgs);

}  // namespace quorl
