#pragma once

#include <string>

namespace quorl::gtk {

// The page's font stacks as this machine resolves them (lib/font_stack.h), as a user style sheet
// for its web view: the same fonts drawn, none of the page's lookups for families that are not
// installed.
std::string platformFontSheet();

}  // namespace quorl::gtk
