#pragma once

#include <cstddef>
#include <cstdint>

namespace quorl {

// How the process's descriptors are shared out. Anyone on the machine can connect to the
// loopback server, and whoever knows its secret can upload: so the server's connections and the
// uploads held each get a share, and what is left stays for the window, the session bus, the
// engine and the analysis, so that running out in one service cannot silence the others.
struct DescriptorBudget {
  // Open connections to the loopback server; each may hold a second descriptor, the file it
  // streams or the upload coming in.
  std::size_t connections = 0;
  // Uploads held at once.
  std::size_t uploads = 0;
};

// The shares of `limit` descriptors: together at most three quarters of what the reserve for the
// rest of the player leaves.
DescriptorBudget descriptorBudget(std::uint64_t limit);

// Raises the soft descriptor limit to the hard one and answers the limit now in force. It is
// often 1024 for the sake of select(), which nothing here uses.
std::uint64_t raiseDescriptorLimit();

}  // namespace quorl
