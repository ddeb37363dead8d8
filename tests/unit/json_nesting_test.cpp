/*
 * Checks the nesting limit on raw JSON text, where brackets count only outside strings.
 */
#include "lib/json_nesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorl {
namespace {

TEST(JsonNesting, MeasuresTextBeforeItIsParsed) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t limit;
    bool within;
  };
  // Depth is the most brackets open at once: two arrays, an object and an inner array make 4.
  // After the string "\\" closes, three arrays are open, which exceeds 2. Closers without an
  // opener must not push the count below zero.
  const std::vector<Case> cases = {
      {"a scalar", "3", 0, true},
      {"as deep as the limit", "[[{\"a\":[]}]]", 4, true},
      {"one deeper", "[[{\"a\":[[]]}]]", 4, false},
      {"siblings do not add up", "[[],[],{},[]]", 2, true},
      {"brackets inside a string", R"(["[[[[{{{{"])", 1, true},
      {"an escaped quote does not end the string", R"(["\"[[[["])", 1, true},
      {"an escaped backslash does", R"(["\\", [[]]])", 2, false},
      {"ten thousand levels", std::string(10000, '[') + std::string(10000, ']'), 256, false},
      {"stray closers do not lend depth", "]]]][[", 2, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textWithinNestingLimit(c.text, c.limit), c.within) << c.what;
  }
}

}  // namespace
}  // namespace quorl
