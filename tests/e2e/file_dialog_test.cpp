// The native open dialog, answered in the test as a user would: a file picked outside the user's
// folders joins the local-file scope before the page hears of it; a cancel answers null.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

TEST(FileDialog, PickedFilesJoinTheScopeAndCancelAnswersNull) {
  // Outside HOME, so outside the scope until picked.
  char pattern[] = "/tmp/quorl-picked-XXXXXX";
  const std::filesystem::path folder = g_mkdtemp(pattern);
  const auto picked = folder / "picked tone.wav";
  fixtures::writeFile(picked, fixtures::wavTone(1.0));

  runPlayer([&](Page& page) {
    const auto status = "return (await fetch(window.__QUORL_LOCAL_FILES__ + encodeURIComponent(" +
                        nlohmann::json(picked.string()).dump() + "))).status;";
    EXPECT_EQ(page.eval(status), 403);

    const std::string open = R"js(
      window.answer = undefined;
      window.__QUORL_IPC__.invoke("dialog|open", {
        filters: [{ name: "Audio", extensions: ["mp3", "wav"] }], multiple: true,
      }).then((value) => (window.answer = { value }), (error) => (window.answer = { error: String(error) }));
    )js";
    page.eval(open);
    GtkWidget* chooser = fixtures::openChooser();
    ASSERT_NE(chooser, nullptr) << "no open dialog appeared";
    EXPECT_STREQ(gtk_file_filter_get_name(gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser))),
                 "Audio");
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
    const gtk::GObjectPtr<GFile> file(g_file_new_for_path(picked.c_str()));
    gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), file.get(), nullptr);
    // The chooser selects the file once it has loaded its folder; accepting before that would
    // be refused like an empty selection.
    ASSERT_TRUE(spinUntil(
        [&] {
          return gtk::GObjectPtr<GFile>(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser))) !=
                 nullptr;
        },
        std::chrono::seconds(20)));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(page.waitFor("window.answer"));
    EXPECT_EQ(page.eval("return window.answer;"),
              (nlohmann::json{{"value", nlohmann::json::array({picked.string()})}}));
    EXPECT_EQ(page.eval(status), 200);

    page.eval(open);
    chooser = fixtures::openChooser();
    ASSERT_NE(chooser, nullptr);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(page.waitFor("window.answer"));
    EXPECT_EQ(page.eval("return window.answer;"), (nlohmann::json{{"value", nullptr}}));
  });
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorl::e2e
