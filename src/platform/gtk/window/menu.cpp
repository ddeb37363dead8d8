/*
 * Builds the menu bar's model and installs the actions its items name. The two are tied only by
 * text: "app." names are looked up in the application, "win." names in the group put on the
 * window, so a name must be spelled alike in the menu, the key table and the installers. An
 * activated action calls GTK on the window or application, runs an editing command in the web
 * view, or passes a command to the caller's function.
 */
#include "platform/gtk/window/menu.h"

#include <webkit/webkit.h>

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {
namespace {

struct Item {
  const char* label;
  const char* action;
};

// Returns a new menu that the caller must release. GMenu copies the label and action strings, so
// they need to live only through the call.
GMenu* section(std::initializer_list<Item> items) {
  auto* menu = g_menu_new();
  for (const auto& item : items) g_menu_append(menu, item.label, item.action);
  return menu;
}

// Each inner list becomes an unlabelled section, which GTK sets apart from its neighbours. The
// parent menu takes its own reference to what is added, so the local pointers may let go at the
// end of their scope.
void appendSubmenu(GMenu* bar, const char* label,
                   std::initializer_list<std::initializer_list<Item>> sections) {
  GObjectPtr<GMenu> menu(g_menu_new());
  for (const auto& items : sections) {
    GObjectPtr<GMenu> part(section(items));
    g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(part.get()));
  }
  g_menu_append_submenu(bar, label, G_MENU_MODEL(menu.get()));
}

}  // namespace

// The caller owns the returned model. `productName` must not be null, since it is joined to a
// std::string.
GMenuModel* buildMenuBar(const char* productName) {
  auto* bar = g_menu_new();
  const std::string about = std::string("About ") + productName;
  const std::string quit = std::string("Quit ") + productName;
  appendSubmenu(bar, productName, {{{about.c_str(), "app.about"}}, {{quit.c_str(), "app.quit"}}});
  appendSubmenu(bar, "File",
                {{{"Open Files\u2026", "win.open-files"}, {"Open Folder\u2026", "win.open-folder"}},
                 {{"Save Queue as Playlist\u2026", "win.save-playlist"}},
                 {{"Close Window", "win.close"}}});
  appendSubmenu(bar, "Edit",
                {{{"Undo", "win.undo"}, {"Redo", "win.redo"}},
                 {{"Cut", "win.cut"},
                  {"Copy", "win.copy"},
                  {"Paste", "win.paste"},
                  {"Select All", "win.select-all"}}});
  appendSubmenu(bar, "View", {{{"Toggle Full Screen", "win.toggle-fullscreen"}}});
  appendSubmenu(
      bar, "Window",
      {{{"Minimize", "win.minimize"}, {"Zoom", "win.zoom"}}, {{"Close Window", "win.close"}}});
  appendSubmenu(bar, "Help", {{{"Keyboard Shortcuts", "win.show-help-overlay"}}});
  return G_MENU_MODEL(bar);
}

void installAppActions(GtkApplication* app, const char* productName, const char* version) {
  // Owned copies, because the handler reads them each time the item is chosen, long after this
  // function has returned.
  struct About {
    std::string name;
    std::string version;
  };
  GObjectPtr<GSimpleAction> about(g_simple_action_new("about", nullptr));
  // The connection takes over the released About, and its destroy callback deletes it when the
  // closure goes.
  g_signal_connect_data(
      about.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
        const auto& info = *static_cast<About*>(data);
        auto* application = GTK_APPLICATION(g_application_get_default());
        auto* dialog = gtk_about_dialog_new();
        gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), info.name.c_str());
        gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), info.version.c_str());
        gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(dialog), nullptr);
        // With no active window this passes null, and the dialog simply has no parent.
        gtk_window_set_transient_for(GTK_WINDOW(dialog),
                                     gtk_application_get_active_window(application));
        // Every activation builds a new dialog, so closing has to destroy it; hidden ones would
        // pile up.
        gtk_window_set_hide_on_close(GTK_WINDOW(dialog), FALSE);
        gtk_window_present(GTK_WINDOW(dialog));
      }),
      std::make_unique<About>(About{productName, version}).release(),
      [](gpointer data, GClosure*) { std::unique_ptr<About>(static_cast<About*>(data)); },
      GConnectFlags{});
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(about.get()));

  // Quitting ends the main loop directly and does not ask the window to close, so its
  // close-request handlers do not run on this path.
  GObjectPtr<GSimpleAction> quit(g_simple_action_new("quit", nullptr));
  g_signal_connect(quit.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer app) {
                     g_application_quit(G_APPLICATION(app));
                   }),
                   app);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit.get()));

  // The array size must match the rows: a larger one would leave null names at the end.
  constexpr std::array<std::pair<const char*, const char*>, 10> accels = {{
      {"app.quit", "<Control>q"},
      {"win.close", "<Control>w"},
      {"win.undo", "<Control>z"},
      {"win.redo", "<Shift><Control>z"},
      {"win.cut", "<Control>x"},
      {"win.copy", "<Control>c"},
      {"win.paste", "<Control>v"},
      {"win.select-all", "<Control>a"},
      {"win.toggle-fullscreen", "F11"},
      {"win.minimize", "<Control>m"},
  }};
  for (const auto& [action, accel] : accels) {
    // GTK expects a null-terminated list and replaces the action's earlier keys with it, so a
    // second row for one action would drop the first key.
    const char* list[] = {accel, nullptr};
    gtk_application_set_accels_for_action(app, action, list);
  }
}

// The handlers hold `window` and `webView` as bare pointers, so both must outlive the last
// activation. `page` must hold a function, as it is called without a check.
void installWindowActions(GtkWindow* window, GtkWidget* webView,
                          std::function<void(event::MenuCommandType)> page) {
  GObjectPtr<GSimpleActionGroup> group(g_simple_action_group_new());
  using enum event::MenuCommandType;
  // These items are carried out by `page`. Choosing "Open Files…", for example, activates
  // "win.open-files", which finds "open-files" in this group and calls page(OpenFiles). Each
  // action owns its own copy of `page`, deleted with its closure.
  for (const auto& [name, command] : std::array<std::pair<const char*, event::MenuCommandType>, 3>{
           {{"open-files", OpenFiles},
            {"open-folder", OpenFolder},
            {"save-playlist", SavePlaylist}}}) {
    struct Item {
      std::function<void(event::MenuCommandType)> page;
      event::MenuCommandType command;
    };
    GObjectPtr<GSimpleAction> action(g_simple_action_new(name, nullptr));
    g_signal_connect_data(
        action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
          const auto& item = *static_cast<Item*>(data);
          item.page(item.command);
        }),
        std::make_unique<Item>(Item{page, command}).release(),
        [](gpointer data, GClosure*) { std::unique_ptr<Item>(static_cast<Item*>(data)); },
        GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(group.get()), G_ACTION(action.get()));
  }
  // The group keeps its own reference to the action; `target` is passed on without one.
  auto add = [&](const char* name, GCallback callback, gpointer target) {
    GObjectPtr<GSimpleAction> action(g_simple_action_new(name, nullptr));
    g_signal_connect(action.get(), "activate", callback, target);
    g_action_map_add_action(G_ACTION_MAP(group.get()), G_ACTION(action.get()));
  };
  // Closing this way emits close-request, so a handler there can hold the window open for a while,
  // as KeptViewPicture does to take its picture.
  add("close",
      G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer w) { gtk_window_close(GTK_WINDOW(w)); }),
      window);
  add("minimize", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer w) {
        gtk_window_minimize(GTK_WINDOW(w));
      }),
      window);
  // The state is asked for at each activation, so the toggle stays right when the window was
  // maximized by other means.
  add("zoom", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer w) {
        auto* window = GTK_WINDOW(w);
        gtk_window_is_maximized(window) ? gtk_window_unmaximize(window)
                                        : gtk_window_maximize(window);
      }),
      window);
  // The window's own "win." actions are hidden behind this group, so the help overlay the
  // window holds (the list of keys) is shown from here.
  add("show-help-overlay", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer w) {
        // A window without a help overlay gives null here, and the item does nothing.
        if (auto* help = gtk_application_window_get_help_overlay(GTK_APPLICATION_WINDOW(w)))
          gtk_window_present(GTK_WINDOW(help));
      }),
      window);
  add("toggle-fullscreen", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer w) {
        auto* window = GTK_WINDOW(w);
        gtk_window_is_fullscreen(window) ? gtk_window_unfullscreen(window)
                                         : gtk_window_fullscreen(window);
      }),
      window);
  constexpr std::array<std::pair<const char*, const char*>, 6> editing = {{
      {"undo", WEBKIT_EDITING_COMMAND_UNDO},
      {"redo", WEBKIT_EDITING_COMMAND_REDO},
      {"cut", WEBKIT_EDITING_COMMAND_CUT},
      {"copy", WEBKIT_EDITING_COMMAND_COPY},
      {"paste", WEBKIT_EDITING_COMMAND_PASTE},
      {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
  }};
  // The handler's one data argument is the web view, so the command travels on the action itself.
  // It is a string constant, which needs no destroy callback, and the handler only reads it, which
  // makes the const_cast harmless.
  for (const auto& [name, command] : editing) {
    GObjectPtr<GSimpleAction> action(g_simple_action_new(name, nullptr));
    // The editing items act on the page's focused element.
    g_object_set_data(G_OBJECT(action.get()), "editing-command", const_cast<char*>(command));
    g_signal_connect(
        action.get(), "activate", G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer view) {
          webkit_web_view_execute_editing_command(
              WEBKIT_WEB_VIEW(view),
              static_cast<const char*>(g_object_get_data(G_OBJECT(action), "editing-command")));
        }),
        webView);
    g_action_map_add_action(G_ACTION_MAP(group.get()), G_ACTION(action.get()));
  }
  // The window's reference keeps the group and its actions alive after this function. The prefix
  // "win" completes the names used in the menu and the key table: "win." and "close" make
  // "win.close".
  gtk_widget_insert_action_group(GTK_WIDGET(window), "win", G_ACTION_GROUP(group.get()));
}

}  // namespace quorl::gtk
