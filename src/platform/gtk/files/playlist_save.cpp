/*
 * Saves a playlist off the calling thread: one heap-held Saving carries the inputs to a GTask
 * worker, which leaves its result there for the completion callback to answer with.
 */
#include "platform/gtk/files/playlist_save.h"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "lib/text.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {
namespace {

struct Saving {
  std::string file;
  std::vector<PlaylistItem> items;
  Answer answer;
  Result<std::size_t> saved = Error{"the playlist was not written"};
};

}  // namespace

void savePlaylistInBackground(std::string file, std::vector<PlaylistItem> items, Answer answer) {
  GObjectPtr<GTask> task(g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto& saving = *static_cast<Saving*>(g_task_get_task_data(G_TASK(result)));
        if (!saving.saved.ok()) return saving.answer(saving.saved.error());
        // A Linux path may hold bytes that are not UTF-8, which JSON text cannot carry.
        saving.answer(Json(toValidUtf8(saving.file)));
      },
      nullptr));
  g_task_set_task_data(
      task.get(),
      std::make_unique<Saving>(Saving{std::move(file), std::move(items), std::move(answer)})
          .release(),
      [](gpointer data) { std::unique_ptr<Saving>(static_cast<Saving*>(data)); });
  // GLib holds its own reference until the callback has run, so dropping `task` here is fine;
  // returning from this function completes the task, so `saved` must be set by then.
  g_task_run_in_thread(task.get(), [](GTask*, gpointer, gpointer data, GCancellable*) {
    auto& saving = *static_cast<Saving*>(data);
    saving.saved = savePlaylistFile(saving.file, saving.items);
  });
}

}  // namespace quorl::gtk
