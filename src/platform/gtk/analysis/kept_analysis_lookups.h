#pragma once

#include <glib.h>

#include <functional>

#include "lib/bridge_commands.h"
#include "lib/file_descriptor.h"
#include "lib/measured_audio.h"
#include "lib/result.h"
#include "platform/gtk/analysis/kept_analyses.h"
#include "platform/gtk/web/pending_reply.h"

namespace quorl::gtk {

// "known_analyses", "position|recall", "position|leave": the kept analyses as the page asks for
// them, a file at a time as the local-file scope opens it, so what is kept of a file the page may
// no longer read is not handed out. They run in arrival order on a worker of their own, so a
// queue's worth of lookups neither waits for the decoders nor holds up the main thread; answers
// return on the main thread.
class KeptAnalysisLookups {
 public:
  using Open = std::function<Result<FileDescriptor>(const command::MediaSource& source)>;
  // Told what the kept analysis measured of a file, as a decode would tell it.
  using Measured = std::function<void(const FileIdentity& file, const MeasuredAudio& measured)>;

  KeptAnalysisLookups(Open open, KeptAnalyses& kept, Measured measured);
  KeptAnalysisLookups(const KeptAnalysisLookups&) = delete;
  KeptAnalysisLookups& operator=(const KeptAnalysisLookups&) = delete;
  ~KeptAnalysisLookups();

  // Main thread only.
  void call(command::KeptAnalysisCall call, Answer answer);
  // Waits for the lookups under way; queued ones answer an error.
  void shutdown();

  struct Task;

 private:
  static void work(gpointer task, gpointer self);
  Json perform(const command::KnownAnalyses& known);
  Json perform(const command::RecallPosition& recall);
  Json perform(const command::LeavePosition& leave);
  std::optional<FileIdentity> identityAt(const std::string& path);

  Open open_;
  KeptAnalyses& kept_;
  Measured measured_;
  std::atomic<bool> stopping_ = false;
  GThreadPool* pool_ = nullptr;
};

}  // namespace quorl::gtk
