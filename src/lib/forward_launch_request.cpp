#include "lib/forward_launch_request.h"

#include "lib/launch_request.h"

namespace quorl {

void forwardLaunchRequest(Shell& shell, const std::vector<std::string>& args,
                          const std::string& cwd) {
  constexpr std::string_view kMainWindow = "main";
  if (shell.hasWindow(kMainWindow)) {
    // Focus is asked for even when showing failed: either may work on its own.
    shell.showWindow(kMainWindow);
    shell.focusWindow(kMainWindow);
  }
  shell.emit(event::LaunchRequest{forwardedCliRequest(args, cwd)});
}

}  // namespace quorl
