#pragma once

#include <array>
#include <string_view>

namespace quorl {

// What the page may call over the bridge: the program's two commands, the host's analysis of a
// local file, the playback report behind the desktop's media controls, and the service
// operations it uses. Anything else is refused before it reaches a
// handler.
inline constexpr std::array<std::string_view, 9> pageCommands = {
    "get_initial_cli_request",
    "resolve_audio_files",
    "decode_audio_file",
    "report_playback_state",
    "dialog|open",
    "store|load",
    "store|get",
    "store|set",
    "store|save",
};

constexpr bool pageMayCall(std::string_view command) {
  for (auto allowed : pageCommands) {
    if (allowed == command) return true;
  }
  return false;
}

}  // namespace quorl
