#pragma once

#include <glib.h>

#include <atomic>
#include <functional>

#include "lib/bridge_commands.h"
#include "lib/file_descriptor.h"
#include "lib/result.h"
#include "platform/gtk/pending_reply.h"

namespace quorl::gtk {

// "decode_audio_file": decodes a local file or an upload through GStreamer, at the sample rate
// asked for or else at the file's own, and answers {duration, peaks} as they would be computed
// from the whole decoded buffer. The samples stream through and only the running peaks are kept,
// so memory stays flat however long the file is, where a whole decoded buffer would hold every
// sample (gigabytes for an hour of lossless audio).
//
// Decodes run on two worker threads, never on the main thread; answers return on the main
// thread. A decode the page no longer needs still runs to its end, but stopping the service
// abandons running ones at their next buffer.
class AudioAnalysis {
 public:
  // Opens what the page named, a local file only as the local-file scope allows; called on a
  // worker thread.
  using Open = std::function<Result<FileDescriptor>(const command::MediaSource& source)>;

  explicit AudioAnalysis(Open open);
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

  Open open_;
  std::atomic<bool> stopping_ = false;
  GThreadPool* pool_ = nullptr;
};

}  // namespace quorl::gtk
