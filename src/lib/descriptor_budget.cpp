#include "lib/descriptor_budget.h"

#include <sys/resource.h>

#include <algorithm>

namespace quorl {
namespace {

// What the rest of the player keeps at the least: its window, bus, engine and analysis take a
// few dozen each.
constexpr std::uint64_t kReserve = 256;
// More is never needed, and a limit reported as unlimited is counted as this.
constexpr std::uint64_t kMostShared = 4096;

}  // namespace

DescriptorBudget descriptorBudget(std::uint64_t limit) {
  const std::uint64_t reserve = std::max(kReserve, limit / 8);
  const std::uint64_t usable = limit > reserve ? limit - reserve : 0;
  // Connections count twice: each may hold a file besides its socket.
  const auto share = [&](std::uint64_t least) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(usable / 4, least, kMostShared));
  };
  return {.connections = share(64), .uploads = share(16)};
}

std::uint64_t raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? kMostShared * 4 : limit.rlim_cur;
}

}  // namespace quorl
