/*
 * Answers the program's own calls by visiting the decoded variant: the handler has one overload
 * for each alternative, so adding an alternative without an overload fails to compile, and both
 * answers leave as Json.
 */
#include "lib/commands.h"

#include "lib/audio_files.h"
#include "lib/launch_request.h"

namespace quorl {

Result<Json> handleCommand(command::ProgramCall call, const std::vector<std::string>& processArgs) {
  struct Handler {
    const std::vector<std::string>& processArgs;

    Result<Json> operator()(const command::GetInitialCliRequest&) const {
      return Json(initialCliRequest(processArgs));
    }
    Result<Json> operator()(const command::ResolveAudioFiles& resolve) const {
      Json answer = Json::array();
      for (auto& file : resolveAudioFiles(resolve.paths, resolve.cwd)) answer.push_back(file);
      return answer;
    }
  };
  return std::visit(Handler{processArgs}, call);
}

}  // namespace quorl
