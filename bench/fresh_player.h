// The benchmarks share one session, and so one data folder: each starts its player as on a first
// run, or the queue the one before kept would come back, to be analysed and played under it.
#pragma once

#include <filesystem>
#include <functional>

#include "../tests/e2e/fixtures.h"
#include "../tests/e2e/player_harness.h"

namespace quorl::bench {

inline int runFreshPlayer(const std::function<void(e2e::Page&)>& body) {
  std::filesystem::remove(e2e::fixtures::keptQueueFile());
  return e2e::runPlayer(body);
}

}  // namespace quorl::bench
