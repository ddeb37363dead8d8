// The shipped executable as its own process: how it ends, and how a later launch hands over.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

using gtk::GCharPtr;
using gtk::GObjectPtr;
using gtk::GStrvPtr;
using gtk::GVariantPtr;

GObjectPtr<GDBusConnection> sessionBus() {
  return GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

bool playerOnBus(GDBusConnection* bus) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "app.quorl.player"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

TEST(Application, QuitEndsTheProcessWithStatusZero) {
  const GPid pid = spawnPlayer({}, g_get_home_dir());
  const auto bus = sessionBus();
  ASSERT_TRUE(spinUntil([&] { return playerOnBus(bus.get()); }, std::chrono::seconds(30)));
  // The same action the menu's "Quit Quorl Player" and Ctrl+Q run.
  GVariantBuilder parameters;
  g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
  GVariantPtr(g_dbus_connection_call_sync(bus.get(), "app.quorl.player", "/app/quorl/player",
                                          "org.gtk.Actions", "Activate",
                                          g_variant_new("(sava{sv})", "quit", &parameters, nullptr),
                                          nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  EXPECT_EQ(waitForExit(pid), 0);
}

TEST(Application, LaterLaunchesHandTheirArgumentsToTheRunningPlayerInOrder) {
  runPlayer([](Page& page) {
    page.eval(R"js(
      window.requests = [];
      window.__QUORL_EVENTS__.listen("cli-request", (event) => window.requests.push(event.payload));
    )js");
    const std::string cwd = g_get_home_dir();
    EXPECT_EQ(waitForExit(spawnPlayer({"next", "", "song.mp3"}, cwd)), 0);
    ASSERT_TRUE(page.waitFor("window.requests.length === 1"));
    EXPECT_EQ(page.eval("return window.requests[0];"),
              (nlohmann::json{{"args", {playerExecutable().string(), "next", "", "song.mp3"}},
                              {"cwd", cwd}}));

    std::vector<GPid> launches;
    for (int i = 0; i < 20; ++i) {
      launches.push_back(spawnPlayer({"seek", std::to_string(i)}, cwd));
      // Each launch has handed over before the next starts, so arrival order is launch order.
      EXPECT_EQ(waitForExit(launches.back()), 0);
    }
    ASSERT_TRUE(page.waitFor("window.requests.length === 21"));
    EXPECT_EQ(
        page.eval("return window.requests.slice(1).map((r) => Number(r.args[2]));"),
        nlohmann::json({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(page.window())), TRUE);
  });
}

// This process's environment without a display to open.
GStrvPtr environmentWithoutDisplay() {
  char** environment = g_get_environ();
  environment = g_environ_unsetenv(environment, "DISPLAY");
  environment = g_environ_unsetenv(environment, "WAYLAND_DISPLAY");
  return GStrvPtr(environment);
}

TEST(Application, WithoutADisplayOnlyALaterLaunchRuns) {
  // No player runs: this launch would have to be the player, and cannot.
  const auto noDisplay = environmentWithoutDisplay();
  gchar* errorText = nullptr;
  int status = 0;
  std::string program = playerExecutable();
  char* argv[] = {program.data(), nullptr};
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, noDisplay.get(), G_SPAWN_DEFAULT, nullptr, nullptr,
                           nullptr, &errorText, &status, nullptr));
  const GCharPtr errors(errorText);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 101) << status;
  EXPECT_EQ(std::string(errors ? errors.get() : ""),
            "error while running Quorl Player: cannot open the display\n");

  // With a player running, a launch from a terminal without a display still hands over.
  runPlayer([&](Page& page) {
    page.eval(R"js(
      window.requests = [];
      window.__QUORL_EVENTS__.listen("cli-request", (event) => window.requests.push(event.payload));
    )js");
    EXPECT_EQ(waitForExit(spawnPlayer({"toggle"}, g_get_home_dir(), noDisplay.get())), 0);
    ASSERT_TRUE(page.waitFor("window.requests.length === 1"));
    EXPECT_EQ(page.eval("return window.requests[0].args[1];"), "toggle");
  });
}

}  // namespace
}  // namespace quorl::e2e
