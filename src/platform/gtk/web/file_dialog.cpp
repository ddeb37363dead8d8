#include "platform/gtk/web/file_dialog.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/text.h"

namespace quorl::gtk {
namespace {

// Lives from show until the dialog is answered or hidden, whichever comes first. `done` is
// called once, with the chooser when the user accepted and null when they did not.
struct ChooserDialog {
  GObjectPtr<GtkFileChooserNative> chooser;
  std::function<void(GtkFileChooser* accepted)> done;
  bool answered = false;
  gulong responseId = 0;
  gulong visibleId = 0;

  void finish(GtkFileChooser* accepted) {
    if (answered) return;
    answered = true;
    g_signal_handler_disconnect(chooser.get(), responseId);
    g_signal_handler_disconnect(chooser.get(), visibleId);
    done(accepted);
  }
};

void release(ChooserDialog* dialog) {
  // Freed from an idle so the chooser is not finalised inside its own signal emission.
  g_idle_add_once(
      [](gpointer data) { std::unique_ptr<ChooserDialog>(static_cast<ChooserDialog*>(data)); },
      dialog);
}

GtkFileChooser* makeChooser(ChooserDialog& dialog, GtkWindow* parent, GtkFileChooserAction action) {
  dialog.chooser = adopt(gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.chooser.get()), TRUE);
  return GTK_FILE_CHOOSER(dialog.chooser.get());
}

void addFilter(GtkFileChooser* chooser, const std::string& name,
               const std::vector<std::string>& suffixes) {
  GObjectPtr<GtkFileFilter> filter(gtk_file_filter_new());
  gtk_file_filter_set_name(filter.get(), name.c_str());
  // Suffixes match in any letter case.
  for (const auto& suffix : suffixes) gtk_file_filter_add_suffix(filter.get(), suffix.c_str());
  gtk_file_chooser_add_filter(chooser, filter.get());
}

void show(std::unique_ptr<ChooserDialog> dialog) {
  auto* owned = dialog.release();
  owned->responseId = g_signal_connect(
      owned->chooser.get(), "response",
      G_CALLBACK(+[](GtkNativeDialog* chooser, int response, gpointer data) {
        auto* dialog = static_cast<ChooserDialog*>(data);
        dialog->finish(response == GTK_RESPONSE_ACCEPT ? GTK_FILE_CHOOSER(chooser) : nullptr);
        release(dialog);
      }),
      owned);
  // Hiding the dialog emits no response: count it as a cancel.
  owned->visibleId =
      g_signal_connect(owned->chooser.get(), "notify::visible",
                       G_CALLBACK(+[](GObject* chooser, GParamSpec*, gpointer data) {
                         if (gtk_native_dialog_get_visible(GTK_NATIVE_DIALOG(chooser))) return;
                         g_idle_add_once(
                             [](gpointer data) {
                               auto* dialog = static_cast<ChooserDialog*>(data);
                               if (dialog->answered) return;
                               dialog->finish(nullptr);
                               release(dialog);
                             },
                             data);
                       }),
                       owned);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(owned->chooser.get()));
}

// The chosen local paths, each passed to `picked` first; null when the dialog was not accepted.
Json chosenPaths(GtkFileChooser* accepted,
                 const std::function<void(const std::filesystem::path&)>& picked) {
  if (!accepted) return Json();
  auto paths = Json::array();
  GObjectPtr<GListModel> files(gtk_file_chooser_get_files(accepted));
  const auto count = g_list_model_get_n_items(files.get());
  for (guint i = 0; i < count; ++i) {
    GObjectPtr<GFile> file(static_cast<GFile*>(g_list_model_get_item(files.get(), i)));
    GCharPtr path(g_file_get_path(file.get()));
    if (!path) continue;  // not a local file
    picked(path.get());
    paths.push_back(toValidUtf8(path.get()));
  }
  return paths;
}

}  // namespace

void openFileDialog(GtkWindow* parent, const command::OpenFiles& options,
                    std::function<void(const std::filesystem::path&)> picked, Answer answer) {
  auto dialog = std::make_unique<ChooserDialog>();
  auto* chooser = makeChooser(*dialog, parent, GTK_FILE_CHOOSER_ACTION_OPEN);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  for (const auto& filter : options.filters) addFilter(chooser, filter.name, filter.extensions);
  dialog->done = [picked = std::move(picked), answer = std::move(answer)](
                     GtkFileChooser* accepted) { answer(chosenPaths(accepted, picked)); };
  show(std::move(dialog));
}

void openFolderDialog(GtkWindow* parent, Answer answer) {
  auto dialog = std::make_unique<ChooserDialog>();
  gtk_file_chooser_set_select_multiple(
      makeChooser(*dialog, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER), TRUE);
  // What lies in the folders joins the scope as it is found, not the folders themselves.
  dialog->done = [answer = std::move(answer)](GtkFileChooser* accepted) {
    answer(chosenPaths(accepted, [](const std::filesystem::path&) {}));
  };
  show(std::move(dialog));
}

void saveFileDialog(GtkWindow* parent, const SaveDialogOptions& options,
                    std::function<void(std::optional<std::filesystem::path>)> chosen) {
  auto dialog = std::make_unique<ChooserDialog>();
  auto* chooser = makeChooser(*dialog, parent, GTK_FILE_CHOOSER_ACTION_SAVE);
  // Begun in the user's music, where playlists belong, rather than in the working folder.
  const char* music = g_get_user_special_dir(G_USER_DIRECTORY_MUSIC);
  GObjectPtr<GFile> folder(g_file_new_for_path(music ? music : g_get_home_dir()));
  gtk_file_chooser_set_current_folder(chooser, folder.get(), nullptr);
  gtk_file_chooser_set_current_name(chooser, options.suggestedName.c_str());
  addFilter(chooser, options.filterName, {options.suffix});
  dialog->done = [chosen = std::move(chosen)](GtkFileChooser* accepted) {
    GObjectPtr<GFile> file(accepted ? gtk_file_chooser_get_file(accepted) : nullptr);
    GCharPtr path(file ? g_file_get_path(file.get()) : nullptr);
    chosen(path ? std::optional<std::filesystem::path>(path.get()) : std::nullopt);
  };
  show(std::move(dialog));
}

}  // namespace quorl::gtk
