#pragma once

#include <glib.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "lib/bridge_commands.h"
#include "lib/key_value_stores.h"
#include "platform/gtk/glib/main_thread.h"
#include "platform/gtk/web/pending_reply.h"

namespace quorl::gtk {

// The key-value store service: "store|load", "store|get", "store|set", "store|save". Operations run
// one at a time, in the order they came, on a worker thread; answers return on the main thread.
// A change schedules an automatic save 100 ms after the last one.
class StoreService {
 public:
  explicit StoreService(std::filesystem::path directory);
  StoreService(const StoreService&) = delete;
  StoreService& operator=(const StoreService&) = delete;
  ~StoreService();

  void call(command::StoreCall operation, Answer answer);
  // At exit: waits for queued operations, then writes every open store once more.
  void shutdown();

  struct Task;

 private:
  static void work(gpointer task, gpointer self);
  Result<Json> perform(Task& task);
  void push(std::unique_ptr<Task> task);
  void scheduleAutoSave(int rid, std::uint64_t generation);

  KeyValueStores stores_;
  GThreadPool* pool_ = nullptr;
  std::vector<int> autoSaved_;
  // Automatic saves not yet due, by their main-loop source.
  std::vector<guint> timers_;
  Lifetime lifetime_;
};

}  // namespace quorl::gtk
