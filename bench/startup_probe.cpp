// Probes for `make bench`: the player (its real run(), with a probe on the page) or a bare
// WebKitGTK window loading the same embedded document, exiting the moment the page reports its
// first paint, so the runner can time exec to exit; or, as "receiver", the player reporting when
// each later launch's request reaches its page; or, as "still", a bare window with a page that
// never changes, left running.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/app_config.h"
#include "lib/embedded_asset.h"
#include "lib/run.h"
#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/testing.h"

namespace {

void exitAtFirstPaint(WebKitWebView* view) {
  auto* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, "firstPaint", nullptr);
  g_signal_connect(content, "script-message-received::firstPaint",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer) {
                     std::fputs("painted\n", stdout);
                     std::fflush(stdout);
                     _exit(0);
                   }),
                   nullptr);
  auto* script = webkit_user_script_new(
      "addEventListener('quorl:first-paint', () => "
      "window.webkit.messageHandlers.firstPaint.postMessage(null));",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
      nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Prints, for each later launch, when its "cli-request" reached the page (milliseconds since the
// epoch, the page's own clock).
void reportRequests(WebKitWebView* view) {
  auto* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, "arrived", nullptr);
  g_signal_connect(content, "script-message-received::arrived",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer) {
                     std::printf("arrived %.3f\n", jsc_value_to_double(value));
                     std::fflush(stdout);
                   }),
                   nullptr);
  auto* script = webkit_user_script_new(
      "window.__QUORL_EVENTS__.listen('cli-request', () => "
      "window.webkit.messageHandlers.arrived.postMessage(performance.timeOrigin + "
      "performance.now()));",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr,
      nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

int bareWindow() {
  gtk_init();
  const quorl::AppConfig config;
  static quorl::gtk::AssetScheme assets{&quorl::embeddedAssets(), ""};
  auto* context = webkit_web_context_get_default();
  quorl::gtk::registerAssetScheme(context, std::string(config.scheme).c_str(), assets);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  exitAtFirstPaint(view);
  auto* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, config.window.width, config.window.height);
  gtk_window_set_child(window, GTK_WIDGET(view));
  gtk_window_present(window);
  webkit_web_view_load_uri(view, config.pageUrl().c_str());
  while (true) g_main_context_iteration(nullptr, TRUE);
}

// A bare WebKitGTK window showing a page that never changes, for as long as it is left running:
// what a window that draws nothing costs.
int stillWindow() {
  gtk_init();
  const quorl::AppConfig config;
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  auto* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, config.window.width, config.window.height);
  gtk_window_set_child(window, GTK_WIDGET(view));
  gtk_window_present(window);
  webkit_web_view_load_html(view, "<body style='background:#080909'><p>still</p></body>", nullptr);
  while (true) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "bare") == 0) return bareWindow();
  if (argc > 1 && std::strcmp(argv[1], "still") == 0) return stillWindow();
  if (argc > 1 && std::strcmp(argv[1], "receiver") == 0) {
    quorl::gtk::testing::setWindowHook(
        [](GtkWindow*, WebKitWebView* view) { reportRequests(view); });
    return quorl::run();
  }
  quorl::gtk::testing::setWindowHook(
      [](GtkWindow*, WebKitWebView* view) { exitAtFirstPaint(view); });
  quorl::run();
  return 1;  // the page never painted
}
