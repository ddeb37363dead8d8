#include "platform/gtk/window/platform_fonts.h"

#include <fontconfig/fontconfig.h>

#include <string_view>

#include "lib/font_stack.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {
namespace {

using PatternPtr = Owned<FcPattern, FcPatternDestroy>;
using ObjectSetPtr = Owned<FcObjectSet, FcObjectSetDestroy>;
using FontSetPtr = Owned<FcFontSet, FcFontSetDestroy>;

// Whether a font of `family` is installed: a listing, which scores nothing, unlike a match.
bool installed(std::string_view family) {
  const PatternPtr pattern(FcPatternCreate());
  const std::string name(family);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  const ObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  const FontSetPtr fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  return fonts && fonts->nfont > 0;
}

}  // namespace

std::string platformFontSheet() { return quorl::platformFontSheet(installed); }

}  // namespace quorl::gtk
