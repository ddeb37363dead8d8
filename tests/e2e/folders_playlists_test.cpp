// Folders and playlists as a user brings them: a folder named on the command line plays its first
// file while the rest is still being added; the queue saved as a playlist through the File menu's
// save dialog comes back the same when the playlist is opened in a fresh player.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

namespace fs = std::filesystem;
using fixtures::music;
using fixtures::player;
using fixtures::playing;
using fixtures::waitUntil;
using nlohmann::json;

// Chooses `file` in the dialog the player shows and accepts it, as a user would.
::testing::AssertionResult choose(GtkWidget* chooser, const fs::path& file, bool saving) {
  if (!chooser) return ::testing::AssertionFailure() << "no file dialog appeared";
  auto* files = GTK_FILE_CHOOSER(chooser);
  if (saving) {
    // Typed into the name's field whole, as a user may type a path there.
    gtk_file_chooser_set_current_name(files, file.c_str());
  } else {
    const gtk::GObjectPtr<GFile> chosen(g_file_new_for_path(file.c_str()));
    gtk_file_chooser_set_file(files, chosen.get(), nullptr);
  }
  // The chooser takes the choice once it has loaded its folder; accepting before that would be
  // refused like an empty one.
  const bool taken = spinUntil(
      [&] {
        const gtk::GObjectPtr<GFile> current(gtk_file_chooser_get_file(files));
        const gtk::GCharPtr path(current ? g_file_get_path(current.get()) : nullptr);
        return path && file == path.get();
      },
      std::chrono::seconds(20));
  if (!taken) return ::testing::AssertionFailure() << "the dialog never took " << file;
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  return ::testing::AssertionSuccess();
}

void menu(Page& page, const char* action) {
  ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(page.window()), action, nullptr)) << action;
}

TEST(Folders, ALaunchWithAFolderPlaysItsFirstFileAndAddsTheRestInOrder) {
  for (const char* name : {"Album/10 c.wav", "Album/2 b.wav", "Album/1 a.wav", "Album/CD 2/1 d.wav",
                           "Album/.hidden.wav"}) {
    fixtures::writeTone(name, 30);
  }
  fixtures::writeFile(music() / "Album/notes.txt", "not audio");
  fixtures::writeFile(music() / "latin.m3u8", "caf\xE9.wav\n");

  runPlayer([&](Page& page) {
    fixtures::later({"play", "Album"});
    ASSERT_TRUE(playing(page, "1 a.wav"));
    EXPECT_TRUE(waitUntil(page, "window.player().names.length === 4"));
    EXPECT_EQ(player(page)["names"], json({"1 a.wav", "2 b.wav", "10 c.wav", "1 d.wav"}));
    EXPECT_TRUE(page.waitFor("!document.querySelector('.openingNotice p')"));

    // A playlist that cannot be read says why, and adds nothing.
    fixtures::later({"queue", "latin.m3u8"});
    EXPECT_TRUE(page.waitFor("document.querySelector('.openingNotice p')"));
    EXPECT_EQ(page.eval("return text('.openingNotice span');"),
              "Not read: latin.m3u8: it is not UTF-8 text.");
    EXPECT_EQ(player(page)["names"].size(), 4u);
  });
}

TEST(Playlists, TheQueueSavedAsAPlaylistOpensAsTheSameQueue) {
  for (const char* name : {"b.wav", "a.wav", "Lists/Sub/c.wav"}) fixtures::writeTone(name, 2);
  const auto playlist = music() / "Lists/Mix.m3u8";

  json saved;
  runPlayer([&](Page& page) {
    fixtures::later({"queue", "b.wav", "Lists/Sub/c.wav", "a.wav"});
    ASSERT_TRUE(waitUntil(page, "window.player().statuses.join() === '0:02,0:02,0:02'"));
    saved = player(page)["names"];
    menu(page, "win.save-playlist");
    ASSERT_TRUE(choose(fixtures::openChooser(), playlist, true));
    EXPECT_TRUE(page.waitFor("document.querySelector('.openingNotice span')"));
    EXPECT_EQ(page.eval("return text('.openingNotice span');"), "Saved 3 entries to Mix.m3u8.");
  });
  // Relative below the playlist's folder, absolute elsewhere.
  EXPECT_EQ(fixtures::readFile(playlist), "#EXTM3U\n#EXTINF:2,b.wav\n" +
                                              (music() / "b.wav").string() +
                                              "\n#EXTINF:2,c.wav\nSub/c.wav\n#EXTINF:2,a.wav\n" +
                                              (music() / "a.wav").string() + "\n");

  // A fresh player, with no queue kept from the first.
  fs::remove(fixtures::keptQueueFile());
  runPlayer([&](Page& page) {
    EXPECT_EQ(player(page)["names"], json::array());
    menu(page, "win.open-files");
    ASSERT_TRUE(choose(fixtures::openChooser(), playlist, false));
    EXPECT_TRUE(waitUntil(page, "window.player().names.length === 3"));
    EXPECT_EQ(player(page)["names"], saved);
    EXPECT_TRUE(page.waitFor("!document.querySelector('.openingNotice p')"));
  });
}

}  // namespace
}  // namespace quorl::e2e
