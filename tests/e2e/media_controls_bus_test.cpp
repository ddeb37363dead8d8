// The media controls as other programs on the session bus meet them: a client calling OpenUri in
// a loop, and the players a desktop lists while the player plays.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fixtures.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;
using fixtures::music;
using fixtures::playing;
using nlohmann::json;

using fixtures::kBusName;
using fixtures::kObjectPath;

// A connection of its own to the session bus, as another program's would be.
gtk::GObjectPtr<GDBusConnection> otherClient() {
  gtk::GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  return gtk::GObjectPtr<GDBusConnection>(g_dbus_connection_new_for_address_sync(
      address.get(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
}

struct Replies {
  int answered = 0;
  int refused = 0;
  std::set<std::string> errors;
};

TEST(MediaControlsBus, AFloodOfOpenUriCallsReachesThePageAsOneOpenOfAFewFiles) {
  fixtures::writeFile(music() / "a.wav", fixtures::wavTone(30));
  constexpr int kCalls = 3000;
  runPlayer([&](Page& page) {
    page.eval(R"js(
      window.opens = [];
      window.__QUORL_EVENTS__.listen("media-control", ({payload}) => {
        if (payload.type === "open") window.opens.push(payload.paths.length);
      });
    )js");
    auto client = otherClient();
    ASSERT_TRUE(client);
    Replies replies;
    for (int i = 0; i < kCalls; ++i) {
      // The first names a file; the rest name files that are not there.
      const auto file = i == 0 ? music() / "a.wav" : music() / ("missing-" + std::to_string(i));
      const auto uri = "file://" + file.string();
      g_dbus_connection_call(
          client.get(), kBusName, kObjectPath, "org.mpris.MediaPlayer2.Player", "OpenUri",
          g_variant_new("(s)", uri.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
          +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto& replies = *static_cast<Replies*>(data);
            gtk::GErrorPtr error;
            gtk::GVariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, gtk::out(error)));
            ++replies.answered;
            if (error) {
              ++replies.refused;
              gtk::GCharPtr name(g_dbus_error_get_remote_error(error.get()));
              replies.errors.insert(name ? name.get() : error->message);
            }
          },
          &replies);
    }
    // The player's connection answers a ping on its own thread, in order after every call before
    // it, so once it has, all of them wait on the main loop.
    const char* player = g_dbus_connection_get_unique_name(
        gtk::GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
            .get());
    gtk::GVariantPtr pong(g_dbus_connection_call_sync(
        client.get(), player, "/", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    ASSERT_TRUE(pong);
    ASSERT_TRUE(spinUntil([&] { return replies.answered == kCalls; }, 60s)) << replies.answered;

    // As many as may wait are taken, the rest refused as over the limit.
    EXPECT_EQ(replies.refused, kCalls - 256);
    EXPECT_EQ(replies.errors, std::set<std::string>{"org.freedesktop.DBus.Error.LimitsExceeded"});
    EXPECT_TRUE(fixtures::waitUntil(page, "window.opens.length > 0"));
    EXPECT_EQ(page.eval("return window.opens;"), json({256}));
    EXPECT_TRUE(playing(page, "a.wav"));
    EXPECT_EQ(fixtures::player(page)["names"], json({"a.wav"}));
  });
}

// A folder opened by its URI plays its first file, and the rest follows in order.
TEST(MediaControlsBus, OpenUriWithAFolderPlaysItsFirstFile) {
  for (const char* name : {"My Album/2 b.wav", "My Album/10 c.wav", "My Album/1 a.wav"}) {
    fixtures::writeTone(name, 30);
  }
  runPlayer([&](Page& page) {
    auto client = otherClient();
    ASSERT_TRUE(client);
    gtk::GCharPtr uri(g_filename_to_uri((music() / "My Album").c_str(), nullptr, nullptr));
    g_dbus_connection_call(client.get(), kBusName, kObjectPath, "org.mpris.MediaPlayer2.Player",
                           "OpenUri", g_variant_new("(s)", uri.get()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    EXPECT_TRUE(playing(page, "1 a.wav"));
    EXPECT_TRUE(fixtures::waitUntil(page, "window.player().names.length === 3"));
    EXPECT_EQ(fixtures::player(page)["names"], json({"1 a.wav", "2 b.wav", "10 c.wav"}));
  });
}

TEST(MediaControlsBus, WhilePlayingTheDesktopListsOnlyTheHostsPlayer) {
  fixtures::writeFile(music() / "a.wav", fixtures::wavTone(30));
  runPlayer(
      [](Page& page) {
        ASSERT_TRUE(playing(page, "a.wav"));
        auto bus = otherClient();
        gtk::GVariantPtr reply(g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ListNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr));
        ASSERT_TRUE(reply);
        gtk::GVariantPtr names(g_variant_get_child_value(reply.get(), 0));
        std::set<std::string> players;
        for (gsize i = 0; i < g_variant_n_children(names.get()); ++i) {
          const char* name = nullptr;
          g_variant_get_child(names.get(), i, "&s", &name);
          if (std::string_view(name).starts_with("org.mpris.MediaPlayer2.")) players.insert(name);
        }
        EXPECT_EQ(players, std::set<std::string>{kBusName})
            << "the web view published a player of its own";
      },
      {(music() / "a.wav").string()});
}

}  // namespace
}  // namespace quorl::e2e
