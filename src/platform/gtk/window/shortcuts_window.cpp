/*
 * Builds a GTK shortcuts window from a fixed table by writing GtkBuilder XML as a string and
 * letting GTK parse it. The table's groups become the groups of a single section, in table order,
 * and their entries become the rows. Nothing here handles a key, so a change to the page's keys
 * has to be made in the table too.
 */
#include "platform/gtk/window/shortcuts_window.h"

#include <initializer_list>
#include <string>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {
namespace {

// One row of the window; accelerators separated by spaces share it, as "Up Down" does.
struct Shortcut {
  const char* accelerator;  // GTK's accelerator syntax; "0...9" shows a range
  const char* title;
};

struct Group {
  const char* title;
  std::initializer_list<Shortcut> shortcuts;
};

// What the page's keys do, as the page carries them out (ui/src/keyboard/keys.ts).
const std::initializer_list<Group> groups = {
    {"Playback",
     {
         {"space", "Play or pause"},
         {"n", "Next track"},
         {"p", "Previous track, or back to the start after 3 seconds"},
         {"AudioPlay AudioPause AudioStop", "Media keys: play, pause, stop"},
         {"AudioNext AudioPrev", "Media keys: next, previous"},
     }},
    {"Position",
     {
         {"Left Right", "Back or forward 5 seconds"},
         {"<Shift>Left <Shift>Right", "Back or forward 30 seconds"},
         {"Home", "To the start"},
         {"0...9", "To 0 % … 90 % of the track"},
     }},
    {"Volume",
     {
         {"Up Down", "Louder or quieter by 5 %"},
         {"m", "Mute, or give back the volume from before"},
     }},
    {"Queue",
     {
         {"<Control>o", "Open files"},
         {"Up Down", "On a queue row: the row above or below"},
         {"Return", "On a queue row: play it"},
         {"Delete", "On a queue row: take it out of the queue"},
     }},
    {"Preferences",
     {
         {"Escape", "Close the preferences"},
     }},
};

// Table text must pass through here before it enters the XML: "<Shift>Left" becomes
// "&lt;Shift&gt;Left", which the parser reads back as the accelerator instead of as an unknown
// tag.
std::string escaped(const char* text) {
  GCharPtr escaped(g_markup_escape_text(text, -1));
  return escaped.get();
}

// `value` goes in verbatim, so the caller escapes whatever may hold markup characters.
std::string property(const char* name, const std::string& value) {
  return std::string("<property name=\"") + name + "\">" + value + "</property>";
}

std::string interfaceText() {
  std::string text = "<interface><object class=\"GtkShortcutsWindow\" id=\"shortcuts\">" +
                     property("modal", "1") + "<child><object class=\"GtkShortcutsSection\">" +
                     property("section-name", "player");
  for (const auto& group : groups) {
    text += "<child><object class=\"GtkShortcutsGroup\">" + property("title", escaped(group.title));
    for (const auto& shortcut : group.shortcuts) {
      text += "<child><object class=\"GtkShortcutsShortcut\">" +
              property("accelerator", escaped(shortcut.accelerator)) +
              property("title", escaped(shortcut.title)) + "</object></child>";
    }
    text += "</object></child>";
  }
  // Closes the section and the window; each group closed itself in the loop.
  return text + "</object></child></object></interface>";
}

}  // namespace

GtkShortcutsWindow* createShortcutsWindow() {
  // GTK aborts the program on XML it cannot parse, so a mistake in the text above shows at once.
  GObjectPtr<GtkBuilder> builder(gtk_builder_new_from_string(interfaceText().c_str(), -1));
  // A toplevel outlives its builder: GTK keeps every toplevel until it is destroyed.
  return GTK_SHORTCUTS_WINDOW(gtk_builder_get_object(builder.get(), "shortcuts"));
}

}  // namespace quorl::gtk
