#include "lib/font_stack.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorl {
namespace {

FamilyInstalled installedAmong(std::set<std::string, std::less<>> families) {
  return [families = std::move(families)](std::string_view family) {
    return families.contains(family);
  };
}

TEST(InstalledFamilies, LeavesOutOnlyTheNamedFamiliesNotInstalled) {
  struct Case {
    const char* name;
    std::string families;
    std::set<std::string, std::less<>> installed;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"none installed: the generic families stay, in order",
       R"(-apple-system, BlinkMacSystemFont, "SF Pro Text", Inter, system-ui, sans-serif)",
       {},
       "system-ui, sans-serif"},
      {"an installed family keeps its place before the generic ones",
       R"(-apple-system, BlinkMacSystemFont, "SF Pro Text", Inter, system-ui, sans-serif)",
       {"Inter"},
       "Inter, system-ui, sans-serif"},
      {"a quoted name is looked up without its quotes and kept as written",
       R"("SF Pro Text", 'Noto Sans', serif)",
       {"SF Pro Text", "Noto Sans"},
       R"("SF Pro Text", 'Noto Sans', serif)"},
      {"a quoted generic name is a family like any other",
       R"("serif", monospace)",
       {},
       "monospace"},
      {"spacing around the names does not matter",
       "  Inter ,sans-serif\n",
       {"Inter"},
       "Inter, sans-serif"},
      {"empty entries are dropped", "Inter,, ,sans-serif", {"Inter"}, "Inter, sans-serif"},
      {"nothing at all", "", {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installedFamilies(c.families, installedAmong(c.installed)), c.kept) << c.name;
  }
}

TEST(PlatformFontSheet, GivesEachThemeItsStackAsTheMachineHasIt) {
  EXPECT_EQ(platformFontSheet(installedAmong({"Inter"})),
            ":root { --font-ui: Inter, system-ui, sans-serif !important; }\n"
            ":root[data-theme=\"native\"] { --font-ui: system-ui, sans-serif !important; }\n");
}

// The host's copy of the page's stacks is the page's own: a stack changed in the page but not here
// would be replaced by the old one.
TEST(PlatformFontSheet, KnowsThePageStacks) {
  std::ifstream file(QUORL_THEME_TOKENS);
  ASSERT_TRUE(file) << QUORL_THEME_TOKENS;
  std::stringstream tokens;
  tokens << file.rdbuf();
  const auto css = tokens.str();
  std::size_t declared = 0;
  for (std::size_t at = 0; (at = css.find("--font-ui:", at)) != std::string::npos; ++at) ++declared;
  EXPECT_EQ(declared, kPageFontStacks.size());
  for (const auto& stack : kPageFontStacks) {
    const auto rule = css.find(std::string(stack.selector) + " {");
    ASSERT_NE(rule, std::string::npos) << stack.selector;
    const auto declaration = css.find("--font-ui:", rule);
    ASSERT_NE(declaration, std::string::npos) << stack.selector;
    EXPECT_LT(declaration, css.find('}', rule)) << stack.selector << " sets no stack of its own";
    const auto value = declaration + std::string_view("--font-ui: ").size();
    EXPECT_EQ(css.substr(value, css.find(';', value) - value), stack.families) << stack.selector;
  }
}

}  // namespace
}  // namespace quorl
