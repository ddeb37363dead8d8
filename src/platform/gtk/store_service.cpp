/*
 * Runs store commands on one background worker and hands each result back on the main thread. A
 * command becomes a heap-allocated Task that goes from call to the pool, through perform, which
 * fills in its result, and on to the main loop, where its answer is invoked. While the pool runs,
 * the stores are worked on there; shutdown touches them only once the pool has drained. The timers
 * and the list of auto-saved stores belong to the main thread and have no lock. A successful set
 * on such a store starts a timer, which queues a save on the same worker.
 */
#include "platform/gtk/store_service.h"

#include <algorithm>
#include <optional>

#include "lib/command_arguments.h"
#include "platform/gtk/main_thread.h"

namespace quorl::gtk {
namespace {

// Counted separately for each set: three whose answers arrive at 0, 60 and 90 ms leave timers due
// at about 100, 160 and 190 ms.
constexpr guint kAutoSaveDelayMs = 100;

Result<int> resourceId(const platform::Json& args) {
  const auto rid = requiredArgument(args, "rid");
  if (!rid.ok()) return rid.error();
  // A float such as 3.0 is refused as well as text, since get would otherwise truncate it without
  // a word.
  if (!rid.value()->is_number_integer())
    return Error{"invalid type for key rid: expected an integer"};
  return rid.value()->get<int>();
}

Result<std::string> text(const platform::Json& args, const char* key) {
  const auto value = requiredArgument(args, key);
  if (!value.ok()) return value.error();
  if (!value.value()->is_string()) return Error{std::string("invalid type for key ") + key};
  return value.value()->get<std::string>();
}

}  // namespace

// One command on its way to the worker and back. It has one owner at a time: its creator, then the
// pool as a raw pointer, then work, then the closure posted to the main thread.
struct StoreService::Task {
  std::string command;
  platform::Json args;
  Answer answer;
  Result<platform::Json> result = Error{"not run"};
  // Set when the answer must also schedule an automatic save.
  int savedRid = -1;
  // What set returned for this change; the timer carries it back to the worker with the automatic
  // save.
  std::uint64_t generation = 0;
  StoreService* service = nullptr;
};

StoreService::StoreService(std::filesystem::path directory) : stores_(std::move(directory)) {
  // One worker keeps operations in arrival order: a set must never overtake an earlier one.
  pool_ = g_thread_pool_new(&StoreService::work, this, 1, FALSE, nullptr);
}

StoreService::~StoreService() { shutdown(); }

// Can run twice, as the destructor calls it again: the null pool ends the second run early.
void StoreService::shutdown() {
  // The main loop outlives this service when the player is started again in the same process;
  // a timer left behind would fire into a freed service. The save below covers what it would
  // have written.
  for (const guint source : timers_) g_source_remove(source);
  timers_.clear();
  if (!pool_) return;
  // FALSE lets the queued tasks still run and TRUE waits for them, so every set already pushed has
  // been carried out before saveAll.
  g_thread_pool_free(pool_, FALSE, TRUE);
  pool_ = nullptr;
  stores_.saveAll();
}

void StoreService::call(std::string_view command, platform::Json args, Answer answer) {
  // Here the answer runs before call returns, on the caller's thread; otherwise it comes later,
  // through the main loop.
  if (!pool_) return answer(Error{"the store service has stopped"});
  auto task = std::make_unique<Task>();
  task->command = std::string(command);
  task->args = std::move(args);
  task->answer = std::move(answer);
  task->service = this;
  g_thread_pool_push(pool_, task.release(), nullptr);
}

void StoreService::work(gpointer data, gpointer self) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  auto& service = *static_cast<StoreService*>(self);
  // Nothing may be thrown back into the thread pool: a failed operation answers its error.
  try {
    service.perform(*task);
  } catch (const std::exception& error) {
    task->result = Error{error.what()};
  }
  // Auto-save bookkeeping waits until here because the worker must not touch autoSaved_ or
  // timers_.
  onMainThread([task = std::move(task)] {
    auto& service = *task->service;
    if (task->command == "store|load" && task->savedRid >= 0) {
      // A rid listed twice does no harm: the list is only searched for presence.
      service.autoSaved_.push_back(task->savedRid);
    } else if (task->command == "store|set" && task->savedRid >= 0) {
      service.scheduleAutoSave(task->savedRid, task->generation);
    }
    task->answer(std::move(task->result));
  });
}

// Arguments are checked in stages: load needs a path, everything else a rid, and whatever is not a
// save also a key. An unknown command without a rid therefore reports the rid, not the command.
void StoreService::perform(Task& task) {
  auto& stores = stores_;
  const auto& args = task.args;
  const auto& command = task.command;

  if (command == "store|load") {
    const auto path = text(args, "path");
    platform::Json defaults = platform::Json::object();
    bool autoSave = false;
    std::optional<Error> invalid;
    if (const auto options = args.find("options"); args.is_object() && options != args.end()) {
      // When options is not an object, its end stands in, so that the lookup is skipped and the
      // next test reports the type.
      const auto given = options->is_object() ? options->find("autoSave") : options->end();
      if (!options->is_object()) {
        invalid = Error{"invalid type for key options: expected an object"};
      } else if (given != options->end() && !given->is_boolean()) {
        invalid = Error{"invalid type for key autoSave: expected a boolean"};
      } else {
        autoSave = given != options->end() && given->get<bool>();
        if (options->contains("defaults")) defaults = (*options)["defaults"];
      }
    }
    // A bad option is reported ahead of a bad path, and neither opens a store.
    if (invalid) {
      task.result = *invalid;
    } else if (!path.ok()) {
      task.result = path.error();
    } else {
      const auto rid = stores.open(path.value(), nlohmann::json(defaults));
      if (rid.ok()) {
        if (autoSave) task.savedRid = rid.value();
        task.result = platform::Json(rid.value());
      } else {
        task.result = rid.error();
      }
    }
  } else if (const auto rid = resourceId(args); !rid.ok()) {
    task.result = rid.error();
  } else if (command == "store|autosave") {
    stores.saveIfUnchanged(rid.value(), args["generation"].get<std::uint64_t>());
    task.result = platform::Json();
  } else if (command == "store|save") {
    const auto saved = stores.save(rid.value());
    task.result = saved.ok() ? Result<platform::Json>(platform::Json()) : saved.error();
  } else if (const auto key = text(args, "key"); !key.ok()) {
    task.result = key.error();
  } else if (command == "store|get") {
    const auto found = stores.get(rid.value(), key.value());
    if (found.ok()) {
      task.result =
          platform::Json::array({platform::Json(found.value().first), found.value().second});
    } else {
      task.result = found.error();
    }
  } else if (command == "store|set") {
    const auto value = requiredArgument(args, "value");
    if (!value.ok()) {
      task.result = value.error();
    } else {
      const auto generation = stores.set(rid.value(), key.value(), nlohmann::json(*value.value()));
      if (generation.ok()) {
        task.savedRid = rid.value();
        task.generation = generation.value();
        task.result = platform::Json();
      } else {
        task.result = generation.error();
      }
    }
  } else {
    task.result = Error{"unknown store operation " + command};
  }
}

void StoreService::scheduleAutoSave(int rid, std::uint64_t generation) {
  if (std::find(autoSaved_.begin(), autoSaved_.end(), rid) == autoSaved_.end()) return;
  struct Pending {
    StoreService* service;
    int rid;
    std::uint64_t generation;
    guint source = 0;
  };
  auto pending = std::make_unique<Pending>(Pending{this, rid, generation});
  // Lets the source id be filled in after GLib has taken the Pending over. The timer fires from
  // the main loop, so not before this function has returned.
  auto& scheduled = *pending;
  // A later change bumps the generation, so only the last change's timer saves.
  scheduled.source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kAutoSaveDelayMs,
      [](gpointer data) -> gboolean {
        const auto& pending = *static_cast<Pending*>(data);
        auto& service = *pending.service;
        // The source ends with this call, so its id must leave the list or shutdown would remove a
        // source that no longer exists.
        std::erase(service.timers_, pending.source);
        if (!service.pool_) return G_SOURCE_REMOVE;
        auto task = std::make_unique<Task>();
        task->command = "store|autosave";
        task->service = &service;
        task->args = platform::Json{{"rid", pending.rid}, {"generation", pending.generation}};
        // Nobody waits for this save, but work's closure calls the answer regardless, and calling
        // an empty std::function throws.
        task->answer = [](Result<platform::Json>) {};
        g_thread_pool_push(service.pool_, task.release(), nullptr);
        return G_SOURCE_REMOVE;
      },
      pending.release(),
      [](gpointer data) { std::unique_ptr<Pending>(static_cast<Pending*>(data)); });
  timers_.push_back(scheduled.source);
}

}  // namespace quorl::gtk
