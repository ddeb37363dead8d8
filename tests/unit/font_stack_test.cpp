/*
 * Checks that font stacks are cut down to the families a machine has, and that the page's style
 * sheets rely on those stacks alone. The first tests replace the machine's font lookup with a
 * fixed set, so their results do not depend on where they run. The last one reads the real style
 * sheets from the theme folder and searches their text.
 */
#include "lib/font_stack.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorl {
namespace {

// The set is moved into the returned function, which therefore owns it and can outlive the
// argument. std::less<> lets contains take the string_view without making a string.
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
  // Unquoted generic names such as system-ui stay without a lookup. Quotes turn "serif" into an
  // ordinary family name, so with nothing installed it is dropped. What remains is joined again
  // with a comma and one space.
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
  // The native theme's stack leaves Inter out although it is installed here, so the two rules
  // differ.
  EXPECT_EQ(platformFontSheet(installedAmong({"Inter"})),
            ":root { --font-ui: Inter, system-ui, sans-serif !important; }\n"
            ":root[data-theme=\"native\"] { --font-ui: system-ui, sans-serif !important; }\n");
}

// The page's stacks are the host's (written into its fonts.generated.css at build time): a family
// its other style sheets named, or a stack they set, would be drawn without the host's resolution
// and looked up again on every start.
TEST(PlatformFontSheet, ThePageNamesItsFontsOnlyThroughTheHostsStacks) {
  std::size_t sheets = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUORL_THEME_DIR)) {
    const auto& path = entry.path();
    // The generated sheet is where the stacks are meant to be set, so it is exempt from the
    // search.
    if (path.extension() != ".css" || path.filename() == "fonts.generated.css") continue;
    ++sheets;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const auto css = text.str();
    EXPECT_EQ(css.find("--font-ui:"), std::string::npos) << path << " sets a font stack";
    // Stepping one past each match lets the next search move on instead of finding the same place
    // again.
    for (std::size_t at = 0; (at = css.find("font-family:", at)) != std::string::npos; ++at) {
      const auto value = css.find_first_not_of(' ', at + std::string_view("font-family:").size());
      EXPECT_EQ(css.compare(value, std::string_view("var(--font-ui)").size(), "var(--font-ui)"), 0)
          << path << " names a font family of its own";
    }
  }
  // Without this, a wrong or empty folder would pass, as the loop would have had nothing to check.
  EXPECT_GT(sheets, 0u) << QUORL_THEME_DIR;
}

}  // namespace
}  // namespace quorl
