// Prints the page's typed command table, a TypeScript module, from the host's own table. Built
// and run by tools/page-commands.mjs before the page is type-checked, tested or bundled.

#include <iostream>

#include "lib/bridge_commands.h"

int main() {
  std::cout << quorl::typeScriptModule(quorl::command::pageCommandTypes());
  return std::cout.good() ? 0 : 1;
}
