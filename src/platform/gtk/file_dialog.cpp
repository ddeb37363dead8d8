/*
 * Turns a request's JSON into a native GTK open dialog and the user's choice back into a JSON
 * answer. The arguments are checked in full before a dialog exists, so a bad request is answered
 * with an error and shows nothing. Once shown, a dialog is one heap object shared by two signal
 * handlers: whichever settles it first answers, disconnects both and queues its deletion. The
 * answered flag keeps the answer to one call when a hiding and a response come together.
 */
#include "platform/gtk/file_dialog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/text.h"

namespace quorl::gtk {
namespace {

struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

struct Options {
  std::vector<Filter> filters;
  bool multiple = false;
};

// Missing keys keep their defaults, one file and no filters, but a key of the wrong type fails the
// whole request, and so does one bad filter among good ones. Null args are refused too: the least
// that passes is {}.
Result<Options> decodeOptions(const platform::Json& args) {
  if (!args.is_object()) return Error{"invalid args: expected an object"};
  Options options;
  if (const auto multiple = args.find("multiple"); multiple != args.end()) {
    if (!multiple->is_boolean()) return Error{"invalid type for key multiple: expected a boolean"};
    options.multiple = multiple->get<bool>();
  }
  const auto filters = args.find("filters");
  if (filters == args.end()) return options;
  if (!filters->is_array()) return Error{"invalid type for key filters: expected an array"};
  for (const auto& filter : *filters) {
    // A filter that is no object gets end() for both lookups, so the one test below refuses it
    // along with missing or mistyped members.
    const auto name = filter.is_object() ? filter.find("name") : filter.end();
    const auto extensions = filter.is_object() ? filter.find("extensions") : filter.end();
    if (name == filter.end() || !name->is_string() || extensions == filter.end() ||
        !extensions->is_array()) {
      return Error{"invalid filter: expected {name, extensions}"};
    }
    Filter decoded{name->get<std::string>(), {}};
    for (const auto& extension : *extensions) {
      if (!extension.is_string()) return Error{"invalid filter extension: expected a string"};
      decoded.extensions.push_back(extension.get<std::string>());
    }
    options.filters.push_back(std::move(decoded));
  }
  return options;
}

// Lives from show until the dialog is answered or hidden, whichever comes first.
struct OpenDialog {
  GObjectPtr<GtkFileChooserNative> chooser;
  std::function<void(const std::filesystem::path&)> picked;
  Answer answer;
  bool answered = false;
  gulong responseId = 0;
  gulong visibleId = 0;

  // Disconnects before it answers, so nothing that happens to the chooser afterwards leads back
  // here. It frees nothing: the caller follows it with release().
  void finish(platform::Json result) {
    if (answered) return;
    answered = true;
    g_signal_handler_disconnect(chooser.get(), responseId);
    g_signal_handler_disconnect(chooser.get(), visibleId);
    answer(std::move(result));
  }

  // Of three files with one not local, two paths are returned; if none is local the result is an
  // empty array, not the null of a cancel.
  platform::Json chosenPaths() {
    auto paths = platform::Json::array();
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

void openFileDialog(GtkWindow* parent, const platform::Json& args,
                    std::function<void(const std::filesystem::path&)> picked, Answer answer) {
  auto options = decodeOptions(args);
  if (!options.ok()) return answer(options.error());
  auto dialog = std::make_unique<OpenDialog>();
  dialog->chooser = adopt(
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
  dialog->picked = std::move(picked);
  dialog->answer = std::move(answer);
  auto* chooser = GTK_FILE_CHOOSER(dialog->chooser.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog->chooser.get()), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, options.value().multiple);
  for (const auto& filter : options.value().filters) {
    auto* gtkFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtkFilter, filter.name.c_str());
    // Suffixes match in any letter case.
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_suffix(gtkFilter, extension.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtkFilter);
    // The chooser holds a reference of its own; this drops the one from creation.
    g_object_unref(gtkFilter);
  }
  // Both ids must be stored before the dialog is shown, since finish() disconnects by them.
  auto* owned = dialog.release();
  owned->responseId = g_signal_connect(
      owned->chooser.get(), "response",
      G_CALLBACK(+[](GtkNativeDialog*, int response, gpointer data) {
        auto* dialog = static_cast<OpenDialog*>(data);
        dialog->finish(response == GTK_RESPONSE_ACCEPT ? dialog->chosenPaths() : platform::Json());
        release(dialog);
      }),
      owned);
  // Hiding the dialog emits no response: count it as a cancel.
  owned->visibleId =
      g_signal_connect(owned->chooser.get(), "notify::visible",
                       G_CALLBACK(+[](GObject* chooser, GParamSpec*, gpointer data) {
                         if (gtk_native_dialog_get_visible(GTK_NATIVE_DIALOG(chooser))) return;
                         auto* dialog = static_cast<OpenDialog*>(data);
                         // Left to an idle because a response may follow the hiding at once, and
                         // it carries the files: it then answers first and this callback finds
                         // answered set. The object can still be read here, as the idle that frees
                         // it was queued later at the same priority.
                         g_idle_add_once(
                             [](gpointer data) {
                               auto* dialog = static_cast<OpenDialog*>(data);
                               if (dialog->answered) return;
                               dialog->finish(platform::Json());
                               release(dialog);
                             },
                             dialog);
                       }),
                       owned);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(owned->chooser.get()));
}

}  // namespace quorl::gtk
