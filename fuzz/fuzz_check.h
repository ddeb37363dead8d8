#pragma once

// The targets' own invariants. A broken one aborts, which libFuzzer reports as a crash and saves
// the input for; assert() would vanish in the optimised build the targets run in.

#include <cstdio>
#include <cstdlib>

namespace quorl::fuzz {

inline void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

}  // namespace quorl::fuzz
