#pragma once

#include <glib.h>

#include <atomic>
#include <functional>
#include <string_view>

#include "lib/bridge_commands.h"
#include "lib/local_files.h"
#include "platform/gtk/pending_reply.h"

namespace quorl::gtk {

// "decode_audio_file": decodes a local file through GStreamer at the page's
// sample rate and answers {duration, peaks} as the page would compute them from the whole decoded
// buffer. The samples stream through and only the running peaks are kept, so memory stays flat
// however long the file is; the page would otherwise hold every decoded sample (gigabytes for an
// hour of lossless audio).
//
// Decodes run on two worker threads, never on the main thread; answers return on the main
// thread. A decode the page no longer needs still runs to its end, but stopping the service
// abandons running ones at their next buffer.
class AudioAnalysis {
 public:
  // Judges a requested path by the local-file scope; called on a worker thread.
  using Judge = std::function<LocalFileCheck(std::string_view path)>;

  explicit AudioAnalysis(Judge judge);
  AudioAnalysis(const AudioAnalysis&) = delete;
  AudioAnalysis& operator=(const AudioAnalysis&) = delete;
  ~AudioAnalysis();

  // Main thread only.
  void call(command::DecodeAudioFile request, Answer answer);
  // Cancels running decodes and waits only for them to notice; queued ones answer an error.
  void shutdown();

  struct Task;

 private:
  static void work(gpointer task, gpointer self);

  Judge judge_;
  std::atomic<bool> stopping_ = false;
  GThreadPool* pool_ = nullptr;
};

}  // namespace quorl::gtk
