#include "lib/restart_pacing.h"

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

namespace quorl {
namespace {

using namespace std::chrono_literals;
using Clock = RestartPacing::Clock;

TEST(RestartPacing, AllowsAFewRestartsAMinuteAndDelaysTheRest) {
  struct Case {
    const char* name;
    // Seconds after the start at which the failures happen, and the wait each restart gets.
    std::vector<double> failures;
    std::vector<double> waits;
  };
  const std::vector<Case> cases = {
      {"a few failures restart at once", {0, 1, 2}, {0, 0, 0}},
      {"one more within the minute waits for the first to leave it", {0, 1, 2, 3}, {0, 0, 0, 57}},
      {"failures spread over minutes never wait", {0, 30, 60, 90, 120, 150}, {0, 0, 0, 0, 0, 0}},
      // Each restart made after a wait fails at once, for good: three restarts a minute.
      {"a failure that repeats at once", {0, 0, 0, 0, 60, 60, 60, 120}, {0, 0, 0, 60, 0, 0, 60, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartPacing pacing(3, 60s);
    const auto start = Clock::time_point{} + 1000s;
    std::vector<double> waits;
    for (const double failure : c.failures) {
      const auto now = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(failure));
      waits.push_back(std::chrono::duration<double>(pacing.next(now)).count());
    }
    EXPECT_EQ(waits, c.waits);
  }
}

}  // namespace
}  // namespace quorl
