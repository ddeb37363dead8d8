#include "platform/gtk/web/page_view.h"

#include "lib/atomic_file.h"
#include "platform/gtk/window/platform_fonts.h"
#include "platform/gtk/window/tiled_view.h"

namespace quorl::gtk {
namespace {

using UserStyleSheetPtr = Owned<WebKitUserStyleSheet, webkit_user_style_sheet_unref>;

// The page's fonts named as this machine has them, before its first layout looks any of them up.
void addPlatformFonts(WebKitUserContentManager* content) {
  const auto css = platformFontSheet();
  UserStyleSheetPtr sheet(
      webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
  webkit_user_content_manager_add_style_sheet(content, sheet.get());
}

// The page never needs to leave its origin or open windows.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer data) {
  const auto& origin = *static_cast<std::string*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target(uri ? uri : "");
  if (target.substr(0, origin.size() + 1) != origin + "/") {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

PageView::PageView(const Setup& setup) : origin_(setup.origin) {
  const auto& config = setup.config;
  context_ = adopt(webkit_web_context_new());
  // The web process runs in WebKit's sandbox (always on in this API version): the page reads
  // local files only through the loopback server, so no path is added to it.
  registerAssetScheme(context_.get(), std::string(config.scheme).c_str(), setup.assets);

  // WebKit would make the data folder readable by everyone; what is kept there is the user's own.
  (void)createPrivateDirectories(setup.dataDirectory);
  const auto data = setup.dataDirectory + "/webkit";
  network_ = adopt(webkit_network_session_new(data.c_str(), setup.cacheDirectory.c_str()));
  // Under a browser's cache model the web process keeps what the page fetched in its memory cache:
  // a copy of every byte of every track read. The page's own files are embedded and need no
  // cache. Web Storage belongs to the persistent network session, not to this cache, and still
  // survives restarts.
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), config.window.developerTools);
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  // The host's engine plays; the page has no media of its own, so WebKit starts no media
  // pipeline, no audio rendering and no media session of its own.
  webkit_settings_set_enable_media(settings.get(), FALSE);
  webkit_settings_set_enable_webaudio(settings.get(), FALSE);
  applyWindowDrawing(setup.drawing, settings.get());

  // Where the window is drawn with cairo, the page reaches it in tiles, so a small change in the
  // page redraws a small part of the window.
  const GType viewType = setup.drawing.cairoWindow ? tiledWebViewType() : WEBKIT_TYPE_WEB_VIEW;
  view_ = WEBKIT_WEB_VIEW(g_object_new(viewType, "web-context", context_.get(), "network-session",
                                       network_.get(), "user-content-manager", content.get(),
                                       "settings", settings.get(), nullptr));
  addPlatformFonts(content.get());
  setup.bridge.attach(content.get(), view_, setup.scripts);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decidePolicy), &origin_);
}

}  // namespace quorl::gtk
