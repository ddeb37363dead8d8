#pragma once

#include <glib.h>

#include <functional>
#include <list>
#include <string>

#include "lib/json.h"
#include "lib/result.h"
#include "platform/gtk/glib/attached_source.h"
#include "platform/gtk/gst/gstreamer.h"
#include "platform/gtk/web/pending_reply.h"

namespace quorl::gtk {

// The purrs that play now, a short pipeline each, beside the track; each call is answered once
// its purr has played out. Lives on the engine's thread.
class Purrs {
 public:
  // Answers a call from the engine's thread.
  using Reply = std::function<void(Answer answer, Result<Json> result)>;

  Purrs(GMainContext* context, const std::string& sound, Reply reply);

  void play(double volume, Answer answer);
  // Lets every purr go unanswered.
  void clear() { playing_.clear(); }

 private:
  struct Purr {
    Pipeline pipeline;
    AttachedSource bus;
    Answer answer;
  };
  void onMessage(Purr* purr, GstMessage* message);

  GMainContext* context_;
  GBytesPtr sound_;
  Reply reply_;
  std::list<Purr> playing_;
};

}  // namespace quorl::gtk
