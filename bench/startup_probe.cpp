// Probes for `make bench`: the player (its real run(), with a probe on the page) or a bare
// WebKitGTK window loading the same embedded document, exiting the moment the view is first
// painted (the player's window showing the picture of the view kept by the run before, or else
// the page reporting its first paint), so the runner can time exec to exit; as "page", the player
// exiting at its page's first paint whatever the window showed before; as "answering", once its
// painted page has answered a script; as "keeping", the player quitting as a user would once its
// page has painted, which keeps the view's picture for the next start; as "label", a bare GTK
// window with a label exiting at its
// first painted frame, what a native window costs; or, as "receiver", the player reporting when
// each later launch's request reaches its page; or, as "still", a bare window with a page that
// never changes, and as "canvas", one whose canvas is drawn anew at the visualizer's rate, each
// left running.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/app_config.h"
#include "lib/embedded_asset.h"
#include "platform/gtk/app/testing.h"
#include "platform/gtk/engine/analyser_tap.h"
#include "platform/gtk/web/asset_scheme.h"
#include "run.h"

namespace {

void exitNow() {
  std::fputs("painted\n", stdout);
  std::fflush(stdout);
  _exit(0);
}

// Once the page has painted, asks it for its main view: the answer comes once its script is free
// to take what the user does.
void exitWhenAnswered(WebKitWebView* view) {
  webkit_web_view_evaluate_javascript(
      view, "document.querySelector('button') !== null", -1, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer) {
        auto* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (value && jsc_value_to_boolean(value)) exitNow();
        std::fputs("the page did not answer with its main view\n", stderr);
        _exit(1);
      },
      nullptr);
}

// Exits at the window's first frame when that frame shows the view's kept picture.
void exitAtKeptPicture(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget* window, gpointer view) {
                     g_signal_connect(
                         gtk_widget_get_frame_clock(window), "after-paint",
                         G_CALLBACK(+[](GdkFrameClock*, gpointer view) {
                           if (quorl::gtk::testing::keptViewPictureShown(WEBKIT_WEB_VIEW(view)))
                             exitNow();
                         }),
                         view);
                   }),
                   view);
}

// Quits the player, as its menu's Quit does, once the page has painted and the window has shown
// it (the host takes the view's picture only then).
void quitAtFirstPaint(WebKitWebView* view) {
  auto* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, "firstPaint", nullptr);
  g_signal_connect(content, "script-message-received::firstPaint",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer) {
                     g_application_quit(g_application_get_default());
                   }),
                   nullptr);
}

// Has the page post "firstPaint" at its first paint, or, `framesLater`, that many frames after.
void announceFirstPaint(WebKitWebView* view, int framesLater = 0) {
  std::string post = "window.webkit.messageHandlers.firstPaint.postMessage(null)";
  for (int i = 0; i < framesLater; ++i) post = "requestAnimationFrame(() => " + post + ")";
  auto* script =
      webkit_user_script_new(("addEventListener('quorl:first-paint', () => " + post + ");").c_str(),
                             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

void exitAtFirstPaint(WebKitWebView* view, bool answered = false) {
  auto* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, "firstPaint", nullptr);
  g_signal_connect(content, "script-message-received::firstPaint",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer view) {
                     if (view) return exitWhenAnswered(WEBKIT_WEB_VIEW(view));
                     exitNow();
                   }),
                   answered ? view : nullptr);
  announceFirstPaint(view);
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

// A bare GTK window of the player's size with a label, exiting once its first frame is painted.
int labelWindow() {
  gtk_init();
  const quorl::AppConfig config;
  auto* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, config.window.width, config.window.height);
  gtk_window_set_child(window, gtk_label_new(std::string(config.productName).c_str()));
  g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget* window, gpointer) {
                     g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                                      G_CALLBACK(+[](GdkFrameClock*, gpointer) { exitNow(); }),
                                      nullptr);
                   }),
                   nullptr);
  gtk_window_present(window);
  while (true) g_main_context_iteration(nullptr, TRUE);
}

// A bare WebKitGTK window of the player's size showing `html`, for as long as it is left running.
int pageWindow(const std::string& html) {
  gtk_init();
  const quorl::AppConfig config;
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  auto* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, config.window.width, config.window.height);
  gtk_window_set_child(window, GTK_WIDGET(view));
  gtk_window_present(window);
  webkit_web_view_load_html(view, html.c_str(), nullptr);
  while (true) g_main_context_iteration(nullptr, TRUE);
}

// What a window that draws nothing costs.
constexpr const char* kStillPage = "<body style='background:#080909'><p>still</p></body>";

// The least that drawing the visualizer can cost: a canvas of its size whose bands are drawn anew
// on the display frame after each tick, ticking as often as the host sends the visualizer frames.
std::string canvasPage() {
  return R"(<body style='margin:0;background:#080909'>
<canvas width='1000' height='220' style='margin:60px'></canvas>
<script>
const pen = document.querySelector('canvas').getContext('2d');
const draw = () => {
  pen.clearRect(0, 0, 1000, 220);
  pen.fillStyle = 'rgba(6, 8, 8, 0.82)';
  pen.fillRect(0, 0, 1000, 220);
  for (let i = 0; i < 72; i++) {
    const v = Math.random();
    pen.fillStyle = `hsla(${38 + v * 78}, 92%, ${52 + v * 18}%, 0.9)`;
    pen.fillRect(i * 1000 / 72 + 1, 220 - v * 200, 11, v * 200);
  }
};
setInterval(() => requestAnimationFrame(draw), )" +
         std::to_string(quorl::gtk::kAnalyserFrameInterval.count()) + R"();
</script></body>)";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "bare") == 0) return bareWindow();
  if (argc > 1 && std::strcmp(argv[1], "label") == 0) return labelWindow();
  if (argc > 1 && std::strcmp(argv[1], "still") == 0) return pageWindow(kStillPage);
  if (argc > 1 && std::strcmp(argv[1], "canvas") == 0) return pageWindow(canvasPage());
  if (argc > 1 && std::strcmp(argv[1], "receiver") == 0) {
    quorl::gtk::testing::setWindowHook(
        [](GtkWindow*, WebKitWebView* view) { reportRequests(view); });
    return quorl::run({argv[0]});
  }
  const std::string mode = argc > 1 ? argv[1] : "player";
  if (mode == "keeping") {
    quorl::gtk::testing::setWindowHook([](GtkWindow*, WebKitWebView* view) {
      quitAtFirstPaint(view);
      announceFirstPaint(view, 2);
    });
    return quorl::run({argv[0]});
  }
  quorl::gtk::testing::setWindowHook([mode](GtkWindow* window, WebKitWebView* view) {
    if (mode == "player") exitAtKeptPicture(window, view);
    exitAtFirstPaint(view, mode == "answering");
  });
  quorl::run({argv[0]});
  return 1;  // the page never painted
}
