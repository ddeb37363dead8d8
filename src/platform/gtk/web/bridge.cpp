#include "platform/gtk/web/bridge.h"

#include "lib/secret.h"

namespace quorl::gtk {
namespace {

constexpr const char* kHandlerName = "quorl";

using UserScriptPtr = Owned<WebKitUserScript, webkit_user_script_unref>;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

Bridge::Bridge(std::string origin, CallHandler handler)
    : origin_(std::move(origin)), handler_(std::move(handler)), frameToken_(randomSecret()) {
  // Deletable, so the calls' script can take the token out of reach of everything after it.
  frameTokenScript_ = "Object.defineProperty(window, \"__QUORL_FRAME_TOKEN__\", { value: \"" +
                      frameToken_ + "\", configurable: true });\n";
}

Bridge::~Bridge() { detach(); }

void Bridge::detach() {
  if (manager_ && handlerId_) g_signal_handler_disconnect(manager_.get(), handlerId_);
  handlerId_ = 0;
  manager_.reset();
  view_ = nullptr;
}

void Bridge::attach(WebKitUserContentManager* manager, WebKitWebView* view,
                    const std::vector<std::string>& initScripts) {
  manager_ = retain(manager);
  view_ = view;
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         nullptr);
  handlerId_ = g_signal_connect(manager, "script-message-with-reply-received::quorl",
                                G_CALLBACK(onMessage), this);
  for (const auto& source : initScripts) {
    UserScriptPtr script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
  }
}

bool Bridge::fromOwnPage() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && startsWith(uri, origin_ + "/");
}

gboolean Bridge::onMessage(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto& self = *static_cast<Bridge*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  const auto answer = [pending](Result<Json> result) { pending->answer(result); };
  if (!self.fromOwnPage()) {
    answer(Error{"refused: the caller is not the application's page"});
    return TRUE;
  }
  GCharPtr text(jsc_value_to_json(value, 0));
  // Nothing may be thrown back through WebKit: a call that fails unexpectedly is rejected.
  try {
    auto call = command::decodeMessage(text ? text.get() : "", self.frameToken_);
    if (call.ok()) {
      self.handler_(std::move(call.value()), answer);
    } else {
      answer(call.error());
    }
  } catch (const std::exception& error) {
    answer(Error{error.what()});
  }
  return TRUE;
}

void Bridge::emit(const event::Event& sent) {
  if (!view_) return;
  const auto [event, payload] = event::pageEvent(sent);
  // The payload goes as one string the page parses as JSON, not as an object in the script: a
  // long listing's part as script source costs the web process its parse and compiled code, which
  // it keeps well after. ASCII-only JSON of a string is also a valid script literal, whatever the
  // payload's text holds.
  const auto text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  const auto script = "window.__QUORL_EVENTS__?.dispatch(" + Json(event).dump(-1, ' ', true) +
                      ",JSON.parse(" +
                      Json(text).dump(-1, ' ', true, Json::error_handler_t::replace) + "));";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace quorl::gtk
