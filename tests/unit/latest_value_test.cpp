/*
 * Checks that LatestValue keeps just the newest value put, and that put tells when the taker needs
 * waking.
 */
#include "lib/latest_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quorl {
namespace {

TEST(LatestValue, ATakerKeptWaitingFindsOneValueTheLatestAndIsWokenOnce) {
  LatestValue<int> latest;
  EXPECT_FALSE(latest.take());
  std::vector<bool> wakes;
  for (int i = 1; i <= 1000; ++i) wakes.push_back(latest.put(i));
  // The first put returns true; the other 999 replace a value still waiting.
  EXPECT_EQ(std::count(wakes.begin(), wakes.end(), true), 1);
  EXPECT_TRUE(wakes.front());
  EXPECT_EQ(latest.take(), 1000);
  EXPECT_FALSE(latest.take());
  EXPECT_TRUE(latest.put(7)) << "taken, the next value wakes the taker again";
}

}  // namespace
}  // namespace quorl
