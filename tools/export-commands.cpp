// Prints one of the page's typed tables, a TypeScript module, from the host's own: the commands
// (no argument) or the events ("events"). Built and run by tools/page-commands.mjs before the page
// is type-checked, tested or bundled.

#include <iostream>
#include <string_view>

#include "lib/bridge_commands.h"
#include "lib/bridge_events.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "events") {
    std::cout << quorl::typeScriptEventModule(quorl::event::pageEventTypes());
  } else {
    std::cout << quorl::typeScriptModule(quorl::command::pageCommandTypes());
  }
  return std::cout.good() ? 0 : 1;
}
