#pragma once

#include <webkit/webkit.h>

#include <functional>

namespace quorl::gtk {

// Calls `painted` on the main thread once each page `view` loads has shown its main view: a
// frame after the one its first render went out in, so the window holds the page's picture by
// then. Call before the page loads.
void onPagePainted(WebKitWebView* view, std::function<void()> painted);

}  // namespace quorl::gtk
