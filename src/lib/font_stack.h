#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace quorl {

// The page's font stacks, by the selector of the theme that sets them: the page's only copy is
// written from these at build time (tools/page-commands.mjs, ui/src/theme/fonts.generated.css).
// They name first the fonts of Apple's systems; elsewhere a browser looks each of those up, finds
// none, and only then reaches what the machine has.
struct PageFontStack {
  std::string_view selector;
  std::string_view families;
};
inline constexpr std::array<PageFontStack, 2> kPageFontStacks = {{
    {":root", R"(-apple-system, BlinkMacSystemFont, "SF Pro Text", Inter, system-ui, sans-serif)"},
    {R"(:root[data-theme="native"])",
     R"(-apple-system, BlinkMacSystemFont, "SF Pro Text", system-ui, sans-serif)"},
}};

using FamilyInstalled = std::function<bool(std::string_view family)>;

// The CSS family list with the named families the machine does not have left out, in their order;
// the generic families (sans-serif, system-ui, …), which always resolve, stay. The browser skips
// a family it cannot find, so what it draws is the same, without the search for the missing ones.
std::string installedFamilies(std::string_view families, const FamilyInstalled& installed);

// A user style sheet giving each of the page's stacks as installedFamilies() leaves it. It must
// take precedence over the page's own declarations, so each is important.
std::string platformFontSheet(const FamilyInstalled& installed);

}  // namespace quorl
