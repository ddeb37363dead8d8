#pragma once

#include <glib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "lib/bridge_commands.h"
#include "lib/file_descriptor.h"
#include "lib/measured_audio.h"
#include "lib/result.h"
#include "platform/gtk/analysis/kept_analyses.h"
#include "platform/gtk/gst/stream_tags.h"
#include "platform/gtk/gst/stuck_pipeline.h"
#include "platform/gtk/web/pending_reply.h"

namespace quorl::gtk {

// What one file's analysis may take before it is given up.
struct AnalysisLimits {
  // Without a step forward (prerolled, or decoded audio) for this long, the decoder is stuck.
  std::chrono::microseconds stalled{kNoProgressLimit};
  // The whole analysis of one file, both of its passes. Hours of compressed audio decode in
  // well under a minute.
  std::chrono::microseconds time = std::chrono::minutes(5);
  // The most audio one file may decode to: more than a day is no track.
  std::chrono::seconds audio = std::chrono::hours(24);
};

// "decode_audio_file": decodes a local file or an upload through GStreamer, at the sample rate
// asked for or else at the file's own, and answers {duration, peaks} as they would be computed
// from the whole decoded buffer. The samples stream through and only the running peaks are kept,
// so memory stays flat however long the file is, where a whole decoded buffer would hold every
// sample (gigabytes for an hour of lossless audio). The same pass takes in the stream's tags:
// the answer carries them as {tags: {title?, artist?, album?, trackNumber?}} and, when the track
// has one, {cover} with the path of its picture.
//
// Decodes run on two worker threads, never on the main thread; answers return on the main
// thread. A decode the page no longer needs still runs to its end, but stopping the service
// abandons running ones within a moment.
//
// A file analysed before, as it is now, is answered from the kept analyses without decoding; one
// decoded is kept there. Uploads (anonymous copies, new each time) and decodes at a rate asked
// for are neither looked up nor kept.
//
// A hostile or broken file must not take a worker for good: every decode is given up with an
// error once it stops moving, runs out of time, or decodes more audio than any track holds, and
// a decoder that will not stop is let go on a thread of its own while the worker serves the next.
class AudioAnalysis {
 public:
  // Opens what the page named, a local file only as the local-file scope allows; called on a
  // worker thread.
  using Open = std::function<Result<FileDescriptor>(const command::MediaSource& source)>;
  // The path of the track's cover, found from its tags or beside it and kept where the page can
  // read it; called on a worker thread.
  using Covers = std::function<std::optional<std::string>(const StreamTags& tags,
                                                          const command::MediaSource& source)>;
  // Told what a whole decode measured of a file, for playback to take; called on a worker thread.
  using Measured = std::function<void(const FileIdentity& file, const MeasuredAudio& measured)>;

  explicit AudioAnalysis(Open open, AnalysisLimits limits = {}, Covers covers = {},
                         Measured measured = {}, KeptAnalyses* kept = nullptr);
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
  Result<Json> analyse(const FileDescriptor& file, const command::DecodeAudioFile& request);

  Open open_;
  AnalysisLimits limits_;
  Covers covers_;
  Measured measured_;
  KeptAnalyses* kept_;
  std::atomic<bool> stopping_ = false;
  GThreadPool* pool_ = nullptr;
};

}  // namespace quorl::gtk
