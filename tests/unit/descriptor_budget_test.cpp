#include "lib/descriptor_budget.h"

#include <gtest/gtest.h>

namespace quorl {
namespace {

// Whatever the limit, the server's connections (two descriptors each) and the uploads leave the
// rest of the player its reserve; where the limit is too small for that, each still gets a floor.
TEST(DescriptorBudget, LeavesTheRestOfThePlayerItsReserve) {
  for (const std::uint64_t limit : {1024u, 4096u, 20000u, 65536u, 1048576u}) {
    SCOPED_TRACE(limit);
    const auto budget = descriptorBudget(limit);
    const std::uint64_t used = 2 * budget.connections + budget.uploads;
    EXPECT_LE(used + 256, limit);
    EXPECT_LE(used + limit / 8, limit);
    EXPECT_GE(budget.connections, 64u);
    EXPECT_GE(budget.uploads, 16u);
  }
  EXPECT_EQ(descriptorBudget(1024).connections, 192u);
  EXPECT_EQ(descriptorBudget(1u << 20).uploads, 4096u) << "more is never needed";
  const auto tiny = descriptorBudget(100);
  EXPECT_EQ(tiny.connections, 64u);
  EXPECT_EQ(tiny.uploads, 16u);
}

}  // namespace
}  // namespace quorl
