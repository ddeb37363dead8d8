#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lib/analysis_cache.h"

namespace quorl::gtk {

// The analyses of tracks kept between runs in one file of the user's cache folder, so a queue
// played before shows its lengths and bars without being decoded again. The file is read once, at
// the first use, on the thread that needs it (never the main thread); a file that is damaged, too
// large or not ours is ignored, and replaced at the next write. Changes are written a moment after
// they come, all at once and atomically, on a thread of its own; the last of them at the end.
// Callable from any thread.
class KeptAnalyses {
 public:
  // Hands out a kept cover again for the run; false when it is no longer kept.
  using ReuseCover = std::function<bool(const std::string& cover)>;

  KeptAnalyses(std::filesystem::path file, ReuseCover reuseCover,
               std::size_t byteLimit = kAnalysisCacheByteLimit,
               std::chrono::milliseconds writeDelay = std::chrono::seconds(2));
  KeptAnalyses(const KeptAnalyses&) = delete;
  KeptAnalyses& operator=(const KeptAnalyses&) = delete;
  // Writes what is not written yet.
  ~KeptAnalyses();

  // The file's kept analysis, its cover handed out again; nothing when it has none, or when its
  // cover has gone from the kept covers since (decoded again, the track keeps it anew).
  std::optional<CachedAnalysis> find(const FileIdentity& file);
  void put(const FileIdentity& file, CachedAnalysis analysis);
  // See AnalysisCache::leaveAt.
  void leaveAt(const FileIdentity& file, double seconds);

 private:
  AnalysisCache& loaded();
  void changed();
  void writeWhenDue();
  void write(std::unique_lock<std::mutex>& lock);

  const std::filesystem::path file_;
  const ReuseCover reuseCover_;
  const std::size_t byteLimit_;
  const std::chrono::milliseconds writeDelay_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<AnalysisCache> cache_;
  bool stopping_ = false;
  bool due_ = false;
  // Last, so it starts once everything it reads is there and is joined before any of it goes.
  std::jthread writer_;
};

}  // namespace quorl::gtk
