/*
 * Tells the host when a page has painted, by way of a script injected at document start. The
 * script waits for the page's first-paint event and one more animation frame, then posts a message
 * whose signal handler runs the callback.
 */
#include "platform/gtk/web/page_painted.h"

#include <memory>

namespace quorl::gtk {
namespace {

// The name is spelt out again in kScript and in the signal's detail below; all three must agree.
constexpr const char* kHandler = "quorlPagePainted";

// The page announces its first render's frame (main.tsx); the frame after it is on its way to
// the window.
constexpr const char* kScript =
    "addEventListener('quorl:first-paint', () => requestAnimationFrame(() => "
    "window.webkit.messageHandlers.quorlPagePainted.postMessage(null)), { once: true });";

}  // namespace

void onPagePainted(WebKitWebView* view, std::function<void()> painted) {
  auto* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, kHandler, nullptr);
  auto owned = std::make_unique<std::function<void()>>(std::move(painted));
  g_signal_connect_data(
      content, "script-message-received::quorlPagePainted",
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
      }),
      owned.release(),
      [](gpointer data, GClosure*) {
        // Runs when the handler is disconnected or the content manager goes, which frees the
        // callback.
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
      },
      GConnectFlags(0));
  auto* script =
      webkit_user_script_new(kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The manager holds its own reference.
  webkit_user_script_unref(script);
}

}  // namespace quorl::gtk
