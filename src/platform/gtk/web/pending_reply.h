#pragma once

#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "lib/json.h"
#include "lib/result.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

// One call from the page awaiting its answer. It is answered exactly once, on the main thread:
// with the JSON result, or with the error text that rejects the page's promise.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(retain(context)) {}

  void answer(const Result<Json>& result) {
    if (!reply_) return;
    if (result.ok()) {
      const auto text = result.value().dump(-1, ' ', true, Json::error_handler_t::replace);
      GObjectPtr<JSCValue> value(jsc_value_new_from_json(context_.get(), text.c_str()));
      webkit_script_message_reply_return_value(reply_.get(), value.get());
    } else {
      webkit_script_message_reply_return_error_message(reply_.get(),
                                                       result.error().message.c_str());
    }
    reply_.reset();
  }

 private:
  Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_;
  GObjectPtr<JSCContext> context_;
};

// Where a service delivers its answer; always called on the main thread.
using Answer = std::function<void(Result<Json>)>;

}  // namespace quorl::gtk
