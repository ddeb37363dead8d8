// Files dropped on the window from the desktop. The host's drop target takes them ahead of the
// web view, which would keep their paths from the page; here its signals are raised as GTK raises
// them for a drag from the file manager, with the same list of files a file manager offers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"
#include "sound.h"

namespace quorl::e2e {
namespace {

namespace fs = std::filesystem;
using fixtures::home;
using fixtures::music;
using fixtures::player;
using nlohmann::json;
using namespace std::chrono_literals;

// The web view's drop target that takes lists of files; a failed test when there is none.
GtkDropTarget* fileDropTarget(WebKitWebView* view) {
  gtk::GObjectPtr<GListModel> controllers(gtk_widget_observe_controllers(GTK_WIDGET(view)));
  for (guint i = 0; i < g_list_model_get_n_items(controllers.get()); ++i) {
    gtk::GObjectPtr<GObject> controller(
        static_cast<GObject*>(g_list_model_get_item(controllers.get(), i)));
    if (GTK_IS_DROP_TARGET(controller.get()) &&
        gdk_content_formats_contain_gtype(
            gtk_drop_target_get_formats(GTK_DROP_TARGET(controller.get())), GDK_TYPE_FILE_LIST)) {
      return GTK_DROP_TARGET(controller.get());  // the view keeps it
    }
  }
  ADD_FAILURE() << "no drop target for files on the web view";
  return nullptr;
}

void enter(GtkDropTarget* target) {
  GdkDragAction action{};
  g_signal_emit_by_name(target, "enter", 100.0, 100.0, &action);
  EXPECT_EQ(action, GDK_ACTION_COPY);
}

// Drops the files named by `uris`, as a file manager hands them over; whether it was taken.
bool drop(GtkDropTarget* target, const std::vector<std::string>& uris) {
  GSList* files = nullptr;
  for (const auto& uri : uris) files = g_slist_append(files, g_file_new_for_uri(uri.c_str()));
  GValue value = G_VALUE_INIT;
  g_value_init(&value, GDK_TYPE_FILE_LIST);
  g_value_take_boxed(&value, gdk_file_list_new_from_list(files));
  g_slist_free_full(files, g_object_unref);
  gboolean taken = FALSE;
  g_signal_emit_by_name(target, "drop", &value, 100.0, 100.0, &taken);
  g_value_unset(&value);
  return taken;
}

std::string uriOf(const fs::path& path) {
  gtk::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri.get();
}

TEST(FileDrop, DroppedFilesKeepTheirPathsAndAreQueuedWithoutPlaying) {
  fixtures::writeTone("first song.wav", 1);
  fixtures::writeFile(music() / "notes.txt", "not audio");
  // Out of the local-file scope until the user drops it.
  const auto hidden = home() / ".private" / "second.wav";
  fixtures::writeFile(hidden, fixtures::wavTone(20));

  runPlayer([&](Page& page) {
    auto* target = fileDropTarget(page.view());
    ASSERT_TRUE(target);

    // Dragged over the window, the drop zone lights up until the drag leaves.
    enter(target);
    ASSERT_TRUE(page.waitFor("document.querySelector('.appShell.dropActive .dropHint')"));
    g_signal_emit_by_name(target, "leave");
    ASSERT_TRUE(page.waitFor("!document.querySelector('.dropActive, .dropHint')"));

    // Dropped: the audio files among them are queued in drop order, by path. A file with no local
    // path is left out.
    enter(target);
    ASSERT_TRUE(page.waitFor("document.querySelector('.appShell.dropActive')"));
    EXPECT_TRUE(drop(target, {uriOf(music() / "first song.wav"), uriOf(music() / "notes.txt"),
                              "http://example.com/remote.wav", uriOf(hidden)}));
    ASSERT_TRUE(page.waitFor("window.player().names.length === 2"));
    EXPECT_TRUE(page.waitFor("!document.querySelector('.dropActive')"));
    EXPECT_EQ(player(page)["names"], json({"first song.wav", "second.wav"}));

    // The first is current, shows its path, and is analysed through it; nothing plays.
    EXPECT_EQ(page.eval("return text('.trackMeta p');"), (music() / "first song.wav").string());
    EXPECT_TRUE(page.waitFor("window.player().statuses[0] === '0:01'")) << player(page)["statuses"];
    EXPECT_EQ(player(page)["button"], "Play");

    // A dropped file joins the local-file scope, as one picked in the open dialog does, and the
    // engine plays it by its path.
    page.eval("document.querySelectorAll('.queueItem')[1].click();");
    EXPECT_TRUE(page.waitFor("window.player().statuses[1] === '0:20'")) << player(page)["statuses"];
    EXPECT_TRUE(fixtures::playing(page, "second.wav"));
    EXPECT_TRUE(sound::listenFor(sound::toneOver(0.1)));
  });
}

// A folder dropped from outside the user's folders: the audio below it joins the queue in
// natural order and the scope with it, so its files play.
TEST(FileDrop, ADroppedFolderAddsItsAudioInOrderAndItPlays) {
  char pattern[] = "/tmp/quorl-dropped-XXXXXX";
  const fs::path folder = g_mkdtemp(pattern);
  for (const char* name : {"Album/10 c.wav", "Album/2 b.wav", "Album/1 a.wav"}) {
    fixtures::writeFile(folder / name, fixtures::wavTone(20));
  }
  fixtures::writeFile(folder / "Album/.hidden.wav", fixtures::wavTone(1));

  runPlayer([&](Page& page) {
    auto* target = fileDropTarget(page.view());
    ASSERT_TRUE(target);
    enter(target);
    EXPECT_TRUE(drop(target, {uriOf(folder / "Album")}));
    ASSERT_TRUE(page.waitFor("window.player().names.length === 3"));
    EXPECT_EQ(player(page)["names"], json({"1 a.wav", "2 b.wav", "10 c.wav"}));
    EXPECT_EQ(player(page)["button"], "Play");
    page.eval("document.querySelectorAll('.queueItem')[1].click();");
    EXPECT_TRUE(fixtures::playing(page, "2 b.wav"));
  });
  fs::remove_all(folder);
}

// The window draws the visualizer's picture over the page, on an area of its own that takes no
// drop: a drag over the picture finds the web view beneath it, as over any other part of the page.
TEST(FileDrop, AFileDroppedOnTheVisualizerLands) {
  fixtures::writeTone("dropped.wav", 1);
  runPlayer([&](Page& page) {
    auto* target = fileDropTarget(page.view());
    ASSERT_TRUE(target);
    const auto centre = page.eval(
        "const r = document.querySelector('.visualizer').getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2];");
    const double x = centre[0].get<double>(), y = centre[1].get<double>();
    // Only once the window has placed its picture there is anything over the page to miss.
    GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(page.view()));
    ASSERT_TRUE(spinUntil(
        [&] {
          for (GtkWidget* child = gtk_widget_get_first_child(overlay); child;
               child = gtk_widget_get_next_sibling(child)) {
            if (child != GTK_WIDGET(page.view()) && gtk_widget_get_visible(child)) return true;
          }
          return false;
        },
        20s));
    GtkWidget* picked = gtk_widget_pick(overlay, x, y, GTK_PICK_DEFAULT);
    ASSERT_TRUE(picked);
    EXPECT_TRUE(picked == GTK_WIDGET(page.view()) ||
                gtk_widget_is_ancestor(picked, GTK_WIDGET(page.view())))
        << "a drop there goes to " << G_OBJECT_TYPE_NAME(picked);

    GdkDragAction action{};
    g_signal_emit_by_name(target, "enter", x, y, &action);
    EXPECT_EQ(action, GDK_ACTION_COPY);
    EXPECT_TRUE(drop(target, {uriOf(music() / "dropped.wav")}));
    EXPECT_TRUE(page.waitFor("window.player().names[0] === 'dropped.wav'"));
  });
}

}  // namespace
}  // namespace quorl::e2e
