#include "platform/gtk/desktop/store_service.h"

#include <algorithm>
#include <cstdio>
#include <variant>

namespace quorl::gtk {
namespace {

constexpr guint kAutoSaveDelayMs = 100;

// The save that an automatic-save timer queues behind the page's own operations.
struct AutoSave {
  int rid;
  std::uint64_t generation;
};

Result<Json> nullOrError(const Result<bool>& result) {
  if (!result.ok()) return result.error();
  return Json();
}

}  // namespace

struct StoreService::Task {
  std::variant<command::LoadStore, command::GetStoreValue, command::SetStoreValue,
               command::SaveStore, AutoSave>
      operation;
  Answer answer;
  Result<Json> result = Error{"not run"};
  // Set when the answer must also schedule an automatic save.
  int savedRid = -1;
  std::uint64_t generation = 0;
};

StoreService::StoreService(std::filesystem::path directory)
    : stores_(std::move(directory),
              // Told on the standard error, like the player's other failures: the platform's own
              // diagnostics go nowhere.
              [](const std::string& notice) {
                std::fprintf(stderr, "Quorl Player: %s\n", notice.c_str());
              }) {
  // One worker keeps operations in arrival order: a set must never overtake an earlier one.
  pool_ = g_thread_pool_new(&StoreService::work, this, 1, FALSE, nullptr);
}

StoreService::~StoreService() { shutdown(); }

void StoreService::shutdown() {
  // The main loop outlives this service when the player is started again in the same process;
  // a timer left behind would fire into a freed service. The save below covers what it would
  // have written.
  for (const guint source : timers_) g_source_remove(source);
  timers_.clear();
  if (!pool_) return;
  g_thread_pool_free(pool_, FALSE, TRUE);
  pool_ = nullptr;
  stores_.saveAll();
}

void StoreService::call(command::StoreCall operation, Answer answer) {
  if (!pool_) return answer(Error{"the store service has stopped"});
  auto task = std::make_unique<Task>();
  std::visit([&](auto& chosen) { task->operation = std::move(chosen); }, operation);
  task->answer = std::move(answer);
  push(std::move(task));
}

void StoreService::push(std::unique_ptr<Task> task) {
  g_thread_pool_push(pool_, task.release(), nullptr);
}

void StoreService::work(gpointer data, gpointer self) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  auto& service = *static_cast<StoreService*>(self);
  // Nothing may be thrown back into the thread pool: a failed operation answers its error.
  try {
    task->result = service.perform(*task);
  } catch (const std::exception& error) {
    task->result = Error{error.what()};
  }
  onMainThreadWhileAlive(service.lifetime_, [&service, task = std::move(task)] {
    if (std::holds_alternative<command::LoadStore>(task->operation) && task->savedRid >= 0) {
      service.autoSaved_.push_back(task->savedRid);
    } else if (std::holds_alternative<command::SetStoreValue>(task->operation) &&
               task->savedRid >= 0) {
      service.scheduleAutoSave(task->savedRid, task->generation);
    }
    task->answer(std::move(task->result));
  });
}

Result<Json> StoreService::perform(Task& task) {
  struct Operations {
    KeyValueStores& stores;
    Task& task;

    Result<Json> operator()(command::LoadStore& load) const {
      if (load.maxBytes && *load.maxBytes <= 0) return Error{"maxBytes must be positive"};
      const auto rid = stores.open(
          load.path, nlohmann::json(std::move(load.defaults)),
          load.maxBytes ? static_cast<std::size_t>(*load.maxBytes) : kDefaultStoreFileBytes);
      if (!rid.ok()) return rid.error();
      if (load.autoSave) task.savedRid = rid.value();
      return Json(rid.value());
    }
    Result<Json> operator()(const command::GetStoreValue& get) const {
      const auto found = stores.get(get.rid, get.key);
      if (!found.ok()) return found.error();
      return Json::array({Json(found.value().first), found.value().second});
    }
    Result<Json> operator()(command::SetStoreValue& set) const {
      const auto generation =
          stores.set(set.rid, std::move(set.key), nlohmann::json(std::move(set.value)));
      if (!generation.ok()) return generation.error();
      task.savedRid = set.rid;
      task.generation = generation.value();
      return Json();
    }
    Result<Json> operator()(const command::SaveStore& save) const {
      return nullOrError(stores.save(save.rid));
    }
    Result<Json> operator()(const AutoSave& save) const {
      return nullOrError(stores.saveIfUnchanged(save.rid, save.generation));
    }
  };
  return std::visit(Operations{stores_, task}, task.operation);
}

void StoreService::scheduleAutoSave(int rid, std::uint64_t generation) {
  if (std::find(autoSaved_.begin(), autoSaved_.end(), rid) == autoSaved_.end()) return;
  struct Pending {
    StoreService* service;
    AutoSave save;
    guint source = 0;
  };
  auto pending = std::make_unique<Pending>(Pending{this, {rid, generation}});
  auto& scheduled = *pending;
  // A later change bumps the generation, so only the last change's timer saves. The timer is
  // removed with the service, so it never fires into a freed one.
  scheduled.source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kAutoSaveDelayMs,
      [](gpointer data) -> gboolean {
        const auto& pending = *static_cast<Pending*>(data);
        auto& service = *pending.service;
        std::erase(service.timers_, pending.source);
        if (!service.pool_) return G_SOURCE_REMOVE;
        auto task = std::make_unique<Task>();
        task->operation = pending.save;
        task->answer = [](Result<Json>) {};
        service.push(std::move(task));
        return G_SOURCE_REMOVE;
      },
      pending.release(),
      [](gpointer data) { std::unique_ptr<Pending>(static_cast<Pending*>(data)); });
  timers_.push_back(scheduled.source);
}

}  // namespace quorl::gtk
