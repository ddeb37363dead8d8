/*
 * Checks naturalLess by sorting: each list is written in its expected order, reversed, sorted
 * again and compared.
 */
#include "lib/natural_order.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorl {
namespace {

TEST(NaturalOrderTest, SortsNamesAsTheyRead) {
  struct Case {
    const char* name;
    std::vector<std::string> sorted;
  };
  // The digits of "010 a.mp3" read as 10, so it follows 2. Names that otherwise tie fall back to
  // their bytes: 01 precedes 1 because '0' is below '1', and A precedes a.
  const std::vector<Case> cases = {
      {"numbers as numbers", {"2 x.mp3", "10 x.mp3", "100 x.mp3"}},
      {"numbers inside names", {"Disc 2/a.mp3", "Disc 10/a.mp3"}},
      {"letters without case", {"alpha.mp3", "Beta.mp3", "gamma.mp3"}},
      {"a shorter name first", {"track", "track 1", "track 2"}},
      {"leading zeros read as the number", {"01 a.mp3", "2 a.mp3", "010 a.mp3"}},
      {"numbers longer than any integer",
       {"9.mp3", "99999999999999999999998.mp3", "99999999999999999999999.mp3"}},
      {"ties by bytes: padding, then case", {"01.mp3", "1.mp3", "A.mp3", "a.mp3"}},
      {"bytes above ASCII after it", {"z.mp3", "\xc3\xa9t\xc3\xa9.mp3"}},
  };
  for (const auto& [name, sorted] : cases) {
    auto shuffled = sorted;
    std::reverse(shuffled.begin(), shuffled.end());
    std::sort(shuffled.begin(), shuffled.end(), naturalLess);
    EXPECT_EQ(shuffled, sorted) << name;
    // std::sort needs a strict order: with a comparison that puts a name before itself, its
    // behaviour is undefined.
    for (const auto& one : sorted) EXPECT_FALSE(naturalLess(one, one)) << name << ": " << one;
  }
}

}  // namespace
}  // namespace quorl
