#pragma once

#include <webkit/webkit.h>

#include <chrono>

#include "lib/restart_pacing.h"

namespace quorl::gtk {

// A crashed page process takes the page with it: the page is loaded again in the same view, a few
// times a minute at most, so that a page that takes its process down as it loads is not reloaded
// without end. Main thread only.
class PageReloads {
 public:
  PageReloads() = default;
  PageReloads(const PageReloads&) = delete;
  PageReloads& operator=(const PageReloads&) = delete;
  ~PageReloads() { cancel(); }

  // The web process of `view` ended for `reason`.
  void afterCrash(WebKitWebView* view, WebKitWebProcessTerminationReason reason);
  // The view is going: no reload is owed any more.
  void cancel();

 private:
  RestartPacing pacing_{3, std::chrono::minutes(1)};
  guint pending_ = 0;
  WebKitWebView* view_ = nullptr;
};

}  // namespace quorl::gtk
