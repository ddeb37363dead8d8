/*
 * Reloads a page after its web process has ended, once the wait given by pacing_ is over. While
 * one reload is pending, further crashes are ignored.
 */
#include "platform/gtk/web/page_reloads.h"

namespace quorl::gtk {

void PageReloads::afterCrash(WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || pending_) return;
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(pacing_.next(RestartPacing::Clock::now()));
  view_ = view;
  pending_ = g_timeout_add(
      static_cast<guint>(wait.count()),
      +[](gpointer data) -> gboolean {
        auto& self = *static_cast<PageReloads*>(data);
        // The source ends with this call, so cancel must not find its id.
        self.pending_ = 0;
        webkit_web_view_reload(std::exchange(self.view_, nullptr));
        return G_SOURCE_REMOVE;
      },
      this);
}

void PageReloads::cancel() {
  if (pending_) g_source_remove(pending_);
  pending_ = 0;
  view_ = nullptr;
}

}  // namespace quorl::gtk
