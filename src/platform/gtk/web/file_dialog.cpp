#include "platform/gtk/web/file_dialog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/text.h"

namespace quorl::gtk {
namespace {

// Lives from show until the dialog is answered or hidden, whichever comes first.
struct OpenDialog {
  GObjectPtr<GtkFileChooserNative> chooser;
  std::function<void(const std::filesystem::path&)> picked;
  Answer answer;
  bool answered = false;
  gulong responseId = 0;
  gulong visibleId = 0;

  void finish(Json result) {
    if (answered) return;
    answered = true;
    g_signal_handler_disconnect(chooser.get(), responseId);
    g_signal_handler_disconnect(chooser.get(), visibleId);
    answer(std::move(result));
  }

  Json chosenPaths() {
    auto paths = Json::array();
    GObjectPtr<GListModel> files(gtk_file_chooser_get_files(GTK_FILE_CHOOSER(chooser.get())));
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
};

void release(OpenDialog* dialog) {
  // Freed from an idle so the chooser is not finalised inside its own signal emission.
  g_idle_add_once(
      [](gpointer data) { std::unique_ptr<OpenDialog>(static_cast<OpenDialog*>(data)); }, dialog);
}

}  // namespace

void openFileDialog(GtkWindow* parent, const command::OpenFiles& options,
                    std::function<void(const std::filesystem::path&)> picked, Answer answer) {
  auto dialog = std::make_unique<OpenDialog>();
  dialog->chooser = adopt(
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
  dialog->picked = std::move(picked);
  dialog->answer = std::move(answer);
  auto* chooser = GTK_FILE_CHOOSER(dialog->chooser.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog->chooser.get()), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  for (const auto& filter : options.filters) {
    GObjectPtr<GtkFileFilter> gtkFilter(gtk_file_filter_new());
    gtk_file_filter_set_name(gtkFilter.get(), filter.name.c_str());
    // Suffixes match in any letter case.
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_suffix(gtkFilter.get(), extension.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtkFilter.get());
  }
  auto* owned = dialog.release();
  owned->responseId = g_signal_connect(
      owned->chooser.get(), "response",
      G_CALLBACK(+[](GtkNativeDialog*, int response, gpointer data) {
        auto* dialog = static_cast<OpenDialog*>(data);
        dialog->finish(response == GTK_RESPONSE_ACCEPT ? dialog->chosenPaths() : Json());
        release(dialog);
      }),
      owned);
  // Hiding the dialog emits no response: count it as a cancel.
  owned->visibleId =
      g_signal_connect(owned->chooser.get(), "notify::visible",
                       G_CALLBACK(+[](GObject* chooser, GParamSpec*, gpointer data) {
                         if (gtk_native_dialog_get_visible(GTK_NATIVE_DIALOG(chooser))) return;
                         auto* dialog = static_cast<OpenDialog*>(data);
                         g_idle_add_once(
                             [](gpointer data) {
                               auto* dialog = static_cast<OpenDialog*>(data);
                               if (dialog->answered) return;
                               dialog->finish(Json());
                               release(dialog);
                             },
                             dialog);
                       }),
                       owned);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(owned->chooser.get()));
}

}  // namespace quorl::gtk
