#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/gtk/pending_reply.h"
#include "platform/platform.h"

namespace quorl::gtk {

// A platform service reached over the bridge by its "service|operation" names. The arguments are
// handed over, never copied, and nest no deeper than kArgumentNestingLimit.
using ServiceCall =
    std::function<void(std::string_view command, platform::Json args, Answer answer)>;

// The page's side of the host: commands in, events out. Calls are taken only from the page of the
// application's own origin, and only for the names the access rules list.
class Bridge {
 public:
  Bridge(std::string origin, platform::CommandHandler commands, ServiceCall dialog,
         ServiceCall store, ServiceCall analysis, ServiceCall playbackReport);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;
  ~Bridge();

  // Registers the message handler and injects the initialisation scripts; call before the page
  // loads.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view,
              const std::vector<std::string>& initScripts);
  // The window is going away: no more calls in, no more events out.
  void detach();
  // Main thread only.
  void emit(std::string_view event, const platform::Json& payload);

 private:
  static gboolean onMessage(WebKitUserContentManager* manager, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self);
  void dispatch(const std::string& command, platform::Json args,
                std::shared_ptr<PendingReply> reply);
  bool fromOwnPage() const;

  std::string origin_;
  platform::CommandHandler commands_;
  ServiceCall dialog_;
  ServiceCall store_;
  ServiceCall analysis_;
  ServiceCall playbackReport_;
  GObjectPtr<WebKitUserContentManager> manager_;
  WebKitWebView* view_ = nullptr;
  gulong handlerId_ = 0;
};

}  // namespace quorl::gtk
