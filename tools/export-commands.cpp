// Prints one of the page's typed tables, a TypeScript module, from the host's own: the commands
// (no argument), the events ("events") or the constants both sides share ("constants"); or, as
// "fonts", the page's font stacks as a style sheet. Built and run by tools/page-commands.mjs
// before the page is type-checked, tested or bundled.

#include <iostream>
#include <string>
#include <string_view>

#include "lib/audio_files.h"
#include "lib/audio_listing.h"
#include "lib/bridge_commands.h"
#include "lib/bridge_events.h"
#include "lib/font_stack.h"
#include "lib/json.h"
#include "lib/peaks.h"
#include "lib/playlists.h"

namespace {

std::string constantsModule() {
  quorl::Json extensions = quorl::Json::array();
  for (const auto extension : quorl::audioExtensions) extensions.push_back(extension);
  quorl::Json playlists = quorl::Json::array();
  for (const auto extension : quorl::playlistExtensions) playlists.push_back(extension);
  return "// Written at build time from the host's constants (src/lib/peaks.h, "
         "src/lib/audio_files.h,\n"
         "// src/lib/playlists.h, src/lib/audio_listing.h)\n"
         "// by tools/page-commands.mjs. Do not edit: change them there and build again.\n\n"
         "/** The bars of a track's loudness outline. */\n"
         "export const peakCount = " +
         std::to_string(quorl::kPeakCount) +
         ";\n\n"
         "/** The smallest bar, so every bar stays visible. */\n"
         "export const peakFloor = " +
         quorl::Json(quorl::kPeakFloor).dump() +
         ";\n\n"
         "/**\n"
         " * The audio file extensions the player takes, in the order the dialog filter and the\n"
         " * picker's accept list show them.\n"
         " */\n"
         "export const audioExtensions = " +
         extensions.dump() +
         " as const;\n\n"
         "/** The playlist file extensions the player reads, in the open dialog's order. */\n"
         "export const playlistExtensions = " +
         playlists.dump() +
         " as const;\n\n"
         "/** The most audio files one request adds; the rest are left out. */\n"
         "export const listingFileLimit = " +
         std::to_string(quorl::kListingFileLimit) + ";\n";
}

// The host names the machine's fonts for these same stacks (a user style sheet over the page's),
// so both sides take them from one place.
std::string fontSheet() {
  std::string sheet =
      "/* Written at build time from the host's font stacks (src/lib/font_stack.h) by\n"
      "   tools/page-commands.mjs. Do not edit: change them there and build again. */\n";
  for (const auto& stack : quorl::kPageFontStacks) {
    sheet += "\n" + std::string(stack.selector) +
             " {\n  --font-ui: " + std::string(stack.families) + ";\n}\n";
  }
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view which = argc > 1 ? argv[1] : "";
  if (which == "events") {
    std::cout << quorl::typeScriptEventModule(quorl::event::pageEventTypes());
  } else if (which == "constants") {
    std::cout << constantsModule();
  } else if (which == "fonts") {
    std::cout << fontSheet();
  } else {
    std::cout << quorl::typeScriptModule(quorl::command::pageCommandTypes());
  }
  return std::cout.good() ? 0 : 1;
}
