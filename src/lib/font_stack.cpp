/*
 * Narrows the page's CSS font stacks to the families a machine has and writes them out as style
 * rules. Each stack is cut at its commas, each piece is sorted into quoted, generic or bare, and
 * the callback is asked only about those that are not generic. Order and spelling survive, since
 * the pieces are views into the original list.
 */
#include "lib/font_stack.h"

#include <algorithm>
#include <vector>

namespace quorl {
namespace {

constexpr std::array<std::string_view, 13> kGenericFamilies = {
    "serif",         "sans-serif",   "monospace",  "cursive", "fantasy", "system-ui", "ui-serif",
    "ui-sans-serif", "ui-monospace", "ui-rounded", "math",    "emoji",   "fangsong"};

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// A family as written: a quoted name, never generic, or bare words.
struct Family {
  // Keeps any quotes, for the CSS; `name` drops them, for the lookup.
  std::string_view written;
  std::string_view name;
  bool generic = false;
};

Family familyOf(std::string_view written) {
  // The length check keeps a lone quote from serving as its own closing one.
  if (written.size() >= 2 && (written.front() == '"' || written.front() == '\'') &&
      written.back() == written.front()) {
    return {written, written.substr(1, written.size() - 2), false};
  }
  const bool generic = std::find(kGenericFamilies.begin(), kGenericFamilies.end(), written) !=
                       kGenericFamilies.end();
  return {written, written, generic};
}

}  // namespace

std::string installedFamilies(std::string_view families, const FamilyInstalled& installed) {
  std::string kept;
  // The page's stacks hold no comma inside a name.
  for (std::size_t start = 0; start <= families.size();) {
    // Without the clamp, the last piece's npos plus 1 would wrap `start` to 0 and the loop would
    // never end.
    const auto end = std::min(families.find(',', start), families.size());
    const auto family = familyOf(trimmed(families.substr(start, end - start)));
    start = end + 1;
    if (family.written.empty() || (!family.generic && !installed(family.name))) continue;
    if (!kept.empty()) kept += ", ";
    kept += family.written;
  }
  return kept;
}

std::string platformFontSheet(const FamilyInstalled& installed) {
  std::string sheet;
  for (const auto& stack : kPageFontStacks) {
    const auto families = installedFamilies(stack.families, installed);
    // A stack left empty gets no rule, so the page's own declaration stays in force.
    if (families.empty()) continue;
    sheet += std::string(stack.selector) + " { --font-ui: " + families + " !important; }\n";
  }
  return sheet;
}

}  // namespace quorl
