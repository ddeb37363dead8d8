// Floods from other programs on the session bus, which must not take the window's main loop: the
// settings portal's colour-scheme signals.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;

gtk::GObjectPtr<GDBusConnection> sessionBus() {
  return gtk::GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

// Waits until every message the bus sent this process before now has been handed to the main
// loop, then runs the loop until it has nothing left to do: the bus answers a call only after
// routing what came before it, and this process reads its messages in order.
void settle(GDBusConnection* bus) {
  gtk::GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  ASSERT_TRUE(reply);
  for (int i = 0; i < 100000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

// Counts the changes of GTK's dark preference in this process, where the player runs.
class DarkPreferenceChanges {
 public:
  DarkPreferenceChanges()
      : handler_(g_signal_connect_swapped(gtk_settings_get_default(),
                                          "notify::gtk-application-prefer-dark-theme",
                                          G_CALLBACK(+[](int* count) { ++*count; }), &count_)) {}
  ~DarkPreferenceChanges() { g_signal_handler_disconnect(gtk_settings_get_default(), handler_); }
  int take() { return std::exchange(count_, 0); }

 private:
  int count_ = 0;
  gulong handler_;
};

bool prefersDark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

TEST(SignalFlood, ColourSchemeTogglesAreTakenInOneGoAndOnlyAChangeIsSet) {
  runPlayer([](Page&) {
    auto bus = sessionBus();
    // The portal's name, so the player hears its signals; it answers no Read, so the player
    // starts from GTK's own preference.
    bool named = false;
    const guint owner = g_bus_own_name_on_connection(
        bus.get(), "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, gpointer named) { *static_cast<bool*>(named) = true; },
        nullptr, &named, nullptr);
    ASSERT_TRUE(spinUntil([&] { return named; }, 10s));
    ASSERT_FALSE(prefersDark());
    const auto announce = [&](guint32 scheme) {
      g_dbus_connection_emit_signal(bus.get(), nullptr, "/org/freedesktop/portal/desktop",
                                    "org.freedesktop.portal.Settings", "SettingChanged",
                                    g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                  "color-scheme", g_variant_new_uint32(scheme)),
                                    nullptr);
    };
    DarkPreferenceChanges changes;

    // 2,000 toggles between dark (1) and light (2), the last dark.
    for (int i = 0; i < 2000; ++i) announce(i % 2 == 0 ? 2 : 1);
    settle(bus.get());
    EXPECT_TRUE(prefersDark());
    EXPECT_EQ(changes.take(), 1) << "the flood was set toggle by toggle";

    // The desktop repeats what it said.
    for (int i = 0; i < 100; ++i) announce(1);
    settle(bus.get());
    EXPECT_TRUE(prefersDark());
    EXPECT_EQ(changes.take(), 0) << "an unchanged preference was set again";

    announce(2);
    settle(bus.get());
    EXPECT_FALSE(prefersDark());
    EXPECT_EQ(changes.take(), 1);
    g_bus_unown_name(owner);
  });
}

}  // namespace
}  // namespace quorl::e2e
