/*
 * Answers questions about kept analyses by file path. Each request travels as one heap Task: call
 * queues it, work picks the perform overload for its kind, and the finished Task goes to the main
 * thread, where its answer is called. The overloads share identityAt, which turns a path into the
 * identity that analyses are kept under.
 */
#include "platform/gtk/analysis/kept_analysis_lookups.h"

#include <memory>
#include <utility>

#include "platform/gtk/glib/main_thread.h"

namespace quorl::gtk {

struct KeptAnalysisLookups::Task {
  command::KeptAnalysisCall call;
  Answer answer;
  Result<Json> result = Error{"not run"};
};

KeptAnalysisLookups::KeptAnalysisLookups(Open open, KeptAnalyses& kept, Measured measured)
    : open_(std::move(open)), kept_(kept), measured_(std::move(measured)) {
  // One thread at most, so a position left is stored before a recall queued after it looks.
  pool_ = g_thread_pool_new(&KeptAnalysisLookups::work, this, 1, FALSE, nullptr);
}

KeptAnalysisLookups::~KeptAnalysisLookups() { shutdown(); }

void KeptAnalysisLookups::shutdown() {
  if (!pool_) return;
  // Set before the pool is freed, since that call still runs the queued tasks: each sees the flag
  // and answers its error. With immediate TRUE they would be dropped unanswered.
  stopping_ = true;
  g_thread_pool_free(pool_, FALSE, TRUE);
  pool_ = nullptr;
}

void KeptAnalysisLookups::call(command::KeptAnalysisCall call, Answer answer) {
  if (!pool_) return answer(Error{"the kept analyses have closed"});
  auto task = std::make_unique<Task>();
  task->call = std::move(call);
  task->answer = std::move(answer);
  g_thread_pool_push(pool_, task.release(), nullptr);
}

void KeptAnalysisLookups::work(gpointer data, gpointer self) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  auto& lookups = *static_cast<KeptAnalysisLookups*>(self);
  // Nothing may be thrown back into the thread pool.
  try {
    if (lookups.stopping_) {
      task->result = Error{"cancelled: the player is closing"};
    } else {
      task->result =
          std::visit([&](const auto& call) { return lookups.perform(call); }, task->call);
    }
  } catch (const std::exception& error) {
    task->result = Error{error.what()};
  }
  onMainThread([task = std::move(task)] { task->answer(std::move(task->result)); });
}

// Taken from the opened descriptor, not the path, so it describes the very file that open_ let
// through.
std::optional<FileIdentity> KeptAnalysisLookups::identityAt(const std::string& path) {
  auto file = open_(command::MediaSource{.path = path, .upload = std::nullopt});
  if (!file.ok()) return std::nullopt;
  return identityOf(file.value().get());
}

Json KeptAnalysisLookups::perform(const command::KnownAnalyses& known) {
  Json answers = Json::array();
  for (const auto& path : known.paths) {
    // One entry per path, in order: three paths with only the second unknown give [analysis, null,
    // analysis]. Once stopping, the paths left get null without being opened.
    const auto identity = stopping_ ? std::nullopt : identityAt(path);
    const auto analysis = identity ? kept_.find(*identity) : std::nullopt;
    if (!analysis) {
      answers.push_back(nullptr);
      continue;
    }
    // Playback levels the track by what was measured, as it would after a decode.
    if (measured_) measured_(*identity, MeasuredAudio{analysis->loudest, analysis->duration});
    answers.push_back(knownAnalysisJson(*analysis));
  }
  return answers;
}

Json KeptAnalysisLookups::perform(const command::RecallPosition& recall) {
  const auto identity = identityAt(recall.path);
  const auto analysis = identity ? kept_.find(*identity) : std::nullopt;
  return analysis ? analysis->resumeAt : 0.0;
}

Json KeptAnalysisLookups::perform(const command::LeavePosition& leave) {
  // A file that cannot be opened stores nothing, and the answer is null either way.
  if (const auto identity = identityAt(leave.path)) kept_.leaveAt(*identity, leave.seconds);
  return nullptr;
}

}  // namespace quorl::gtk
