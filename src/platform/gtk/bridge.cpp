/*
 * Carries JSON commands from the page to native handlers, and events the other way. A script
 * message enters through onMessage, which checks the page's address, the nesting and the shape of
 * the message; dispatch then picks a handler by the command's name. The outcome returns through a
 * reply object shared with whichever handler answers. Neither direction works before attach, and
 * detach ends both.
 */
#include "platform/gtk/bridge.h"

#include "lib/access_rules.h"
#include "lib/command_arguments.h"

namespace quorl::gtk {
namespace {

// attach spells this name out again as the detail of the signal it connects; the two must change
// together, or messages reach no handler.
constexpr const char* kHandlerName = "quorl";

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal:
// "dia" does not start with "dialog|".
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

Bridge::Bridge(std::string origin, platform::CommandHandler commands, ServiceCall dialog,
               ServiceCall store, ServiceCall analysis, ServiceCall playbackReport)
    : origin_(std::move(origin)),
      commands_(std::move(commands)),
      dialog_(std::move(dialog)),
      store_(std::move(store)),
      analysis_(std::move(analysis)),
      playbackReport_(std::move(playbackReport)) {}

Bridge::~Bridge() { detach(); }

// May run more than once, as the destructor calls it again: the first run leaves nothing to
// disconnect. The handler goes before the manager is released, because its id means something only
// on that object.
void Bridge::detach() {
  if (manager_ && handlerId_) g_signal_handler_disconnect(manager_.get(), handlerId_);
  handlerId_ = 0;
  manager_.reset();
  view_ = nullptr;
}

void Bridge::attach(WebKitUserContentManager* manager, WebKitWebView* view,
                    const std::vector<std::string>& initScripts) {
  // The manager is held by reference so that detach can still disconnect from it. The view is a
  // bare pointer, so detach has to run before the view is destroyed.
  manager_ = retain(manager);
  view_ = view;
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         nullptr);
  handlerId_ = g_signal_connect(manager, "script-message-with-reply-received::quorl",
                                G_CALLBACK(onMessage), this);
  for (const auto& source : initScripts) {
    auto* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager keeps its own reference to the script; this drops the one from its creation.
    webkit_user_script_unref(script);
  }
}

bool Bridge::fromOwnPage() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && startsWith(uri, origin_ + "/");
}

gboolean Bridge::onMessage(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto& self = *static_cast<Bridge*>(data);
  // Shared, because a service may answer long after this function has returned. Returning TRUE
  // tells WebKit that the reply is taken care of, now or later.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  if (!self.fromOwnPage()) {
    pending->answer(Error{"refused: the caller is not the application's page"});
    return TRUE;
  }
  GCharPtr text(jsc_value_to_json(value, 0));
  const std::string_view json = text ? text.get() : "";
  // One level for the message itself around its arguments.
  if (!textWithinNestingLimit(json, kArgumentNestingLimit + 1)) {
    pending->answer(Error{"invalid args: nested more than " +
                          std::to_string(kArgumentNestingLimit) + " levels deep"});
    return TRUE;
  }
  // Told not to throw: unreadable text gives a discarded value, which is no object and so ends in
  // the "invalid message" answer below.
  auto message = platform::Json::parse(json, nullptr, false);
  const auto command = message.is_object() ? message.find("cmd") : message.end();
  if (command == message.end() || !command->is_string()) {
    pending->answer(Error{"invalid message: expected {cmd, args}"});
    return TRUE;
  }
  // Moved out rather than copied: handlers take their arguments over.
  platform::Json args = platform::Json::object();
  // A message without args passes an empty object on. Moving the value out leaves its entry in
  // place, so the command iterator stays valid.
  if (const auto given = message.find("args"); given != message.end()) args = std::move(*given);
  // Nothing may be thrown back through WebKit: a command that fails unexpectedly rejects the call.
  try {
    self.dispatch(command->get<std::string>(), std::move(args), pending);
  } catch (const std::exception& error) {
    // Catches only what is thrown before dispatch returns; a service that fails later has to
    // answer for itself.
    pending->answer(Error{error.what()});
  }
  return TRUE;
}

void Bridge::dispatch(const std::string& command, platform::Json args,
                      std::shared_ptr<PendingReply> reply) {
  // Checked before any routing, so no handler sees a name the rules leave out.
  if (!pageMayCall(command)) {
    reply->answer(Error{"command " + command + " not allowed"});
    return;
  }
  auto answer = [reply](Result<platform::Json> result) { reply->answer(result); };
  if (startsWith(command, "dialog|")) return dialog_(command, std::move(args), answer);
  if (startsWith(command, "store|")) return store_(command, std::move(args), answer);
  // Decoding takes seconds: answered later, off the main thread.
  if (command == "decode_audio_file") return analysis_(command, std::move(args), answer);
  if (command == "report_playback_state") return playbackReport_(command, std::move(args), answer);
  reply->answer(commands_(command, args));
}

// For event "x" and payload {"a":1} the page runs window.__QUORL_EVENTS__?.dispatch("x",{"a":1});
// and the "?." drops the event when the page has set up no dispatcher.
void Bridge::emit(std::string_view event, const platform::Json& payload) {
  if (!view_) return;
  // ASCII-only JSON is also a valid script expression, whatever the payload's text holds.
  const auto script = "window.__QUORL_EVENTS__?.dispatch(" +
                      platform::Json(event).dump(-1, ' ', true) + "," +
                      payload.dump(-1, ' ', true, platform::Json::error_handler_t::replace) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace quorl::gtk
