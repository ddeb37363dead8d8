#pragma once

#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "lib/app_config.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/web/asset_scheme.h"
#include "platform/gtk/web/bridge.h"
#include "platform/gtk/window/gl_renderer.h"

namespace quorl::gtk {

// The web view that shows the page: a web context of its own serving the asset scheme, a
// persistent network session in the user's data and cache folders, the machine's fonts, the
// bridge with the page's scripts, and a policy that keeps it on the page's origin and opens no
// windows. Main thread only.
class PageView {
 public:
  struct Setup {
    const AppConfig& config;
    const WindowDrawing& drawing;
    AssetScheme& assets;
    Bridge& bridge;
    const std::vector<std::string>& scripts;
    std::string origin;
    std::string dataDirectory;
    std::string cacheDirectory;
  };

  explicit PageView(const Setup& setup);
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  // Floating until a window takes it.
  WebKitWebView* view() const { return view_; }

 private:
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitNetworkSession> network_;
  std::string origin_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace quorl::gtk
