#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge_commands.h"
#include "lib/bridge_events.h"
#include "platform/gtk/web/pending_reply.h"

namespace quorl::gtk {

// Runs one decoded call and answers it, now or later, on the main thread.
using CallHandler = std::function<void(command::Call call, Answer answer)>;

// The page's side of the host: commands in, events out. Calls are taken only from the top frame
// of the page of the application's own origin, and only for the names of the command table.
class Bridge {
 public:
  Bridge(std::string origin, CallHandler handler);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;
  ~Bridge();

  // Registers the message handler and injects the initialisation scripts, in order, into the top
  // frame; call before the page loads.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view,
              const std::vector<std::string>& initScripts);
  // The window is going away: no more calls in, no more events out.
  void detach();
  // Main thread only.
  void emit(const event::Event& event);

  // The script that hands the top frame its per-run token, to be injected before the calls'
  // script ("ipc.js"), which takes it over.
  const std::string& frameTokenScript() const { return frameTokenScript_; }

 private:
  static gboolean onMessage(WebKitUserContentManager* manager, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self);
  bool fromOwnPage() const;

  std::string origin_;
  CallHandler handler_;
  // Only the top frame's script knows it; a subframe reaching the message handler does not.
  std::string frameToken_;
  std::string frameTokenScript_;
  GObjectPtr<WebKitUserContentManager> manager_;
  WebKitWebView* view_ = nullptr;
  gulong handlerId_ = 0;
};

}  // namespace quorl::gtk
