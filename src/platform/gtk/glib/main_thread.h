#pragma once

#include <glib.h>

#include <memory>
#include <utility>

namespace quorl::gtk {

// Below GTK's layout and redraw of a frame (G_PRIORITY_HIGH_IDLE + 20) and the loop's ordinary
// events: a source here runs once nothing more pressing is ready.
inline constexpr int kBelowDrawing = G_PRIORITY_DEFAULT_IDLE;

// Runs `work` once on the thread that runs `context` (nullptr: the main thread), from any thread.
// The work is owned until it has run, or until the context is gone if it never does; move-only
// work is fine. Work from another thread is always queued: g_main_context_invoke would run it on
// the calling thread whenever that thread could take the context, as a worker can while the main
// loop is not running (at shutdown, in a test), and the work would then run beside the thread it
// was meant for. Work nobody waits on may come at `priority` below the window's drawing
// (kBelowDrawing), so a frame due meanwhile is drawn first.
template <class Work>
void onContext(GMainContext* context, Work work, int priority = G_PRIORITY_DEFAULT) {
  if (!context) context = g_main_context_default();
  if (g_main_context_is_owner(context)) {
    work();
    return;
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  g_source_set_callback(
      source,
      [](gpointer data) {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Work>(std::move(work)).release(),
      [](gpointer data) { std::unique_ptr<Work>(static_cast<Work*>(data)); });
  g_source_attach(source, context);
  g_source_unref(source);
}

template <class Work>
void onMainThread(Work work, int priority = G_PRIORITY_DEFAULT) {
  onContext(nullptr, std::move(work), priority);
}

// Work queued onto the main loop may come due after the object that queued it is gone: the player
// run again in the same process, or answers still queued at shutdown. The owner keeps a Lifetime
// as a member; its queued work runs only while the owner is still there. Owner and work both live
// on the main thread, so nothing can end the owner between the check and the work.
class Lifetime {
 public:
  std::weak_ptr<void> watch() const { return alive_; }

 private:
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

template <class Work>
void onMainThreadWhileAlive(const Lifetime& owner, Work work) {
  onMainThread([alive = owner.watch(), work = std::move(work)]() mutable {
    if (!alive.expired()) work();
  });
}

}  // namespace quorl::gtk
