#pragma once

#include <glib.h>

#include <memory>
#include <utility>

namespace quorl::gtk {

// Runs `work` once on the main thread (the default main context), from any thread. The work is
// owned until it has run, or until the context is gone if it never does; move-only work is fine.
template <class Work>
void onMainThread(Work work) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Work>(std::move(work)).release(),
      [](gpointer data) { std::unique_ptr<Work>(static_cast<Work*>(data)); });
}

}  // namespace quorl::gtk
