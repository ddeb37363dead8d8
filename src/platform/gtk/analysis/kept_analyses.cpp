#include "platform/gtk/analysis/kept_analyses.h"

#include <string>
#include <utility>

#include "lib/atomic_file.h"

namespace quorl::gtk {

KeptAnalyses::KeptAnalyses(std::filesystem::path file, ReuseCover reuseCover, std::size_t byteLimit,
                           std::chrono::milliseconds writeDelay)
    : file_(std::move(file)),
      reuseCover_(std::move(reuseCover)),
      byteLimit_(byteLimit),
      writeDelay_(writeDelay),
      writer_([this] { writeWhenDue(); }) {}

KeptAnalyses::~KeptAnalyses() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();
}

AnalysisCache& KeptAnalyses::loaded() {
  if (!cache_) {
    // Whatever is wrong with the file, the cache starts empty: it only ever saves work.
    auto read = readDataFile(file_, analysisCacheFileLimit(byteLimit_));
    if (read.ok() && read.value()) {
      if (auto parsed = AnalysisCache::parse(*read.value(), byteLimit_); parsed.ok()) {
        cache_.emplace(std::move(parsed.value()));
      }
    }
    if (!cache_) cache_.emplace(byteLimit_);
  }
  return *cache_;
}

std::optional<CachedAnalysis> KeptAnalyses::find(const FileIdentity& file) {
  const std::lock_guard lock(mutex_);
  auto found = loaded().find(file);
  changed();
  if (found && !found->cover.empty() && !(reuseCover_ && reuseCover_(found->cover))) {
    return std::nullopt;
  }
  return found;
}

void KeptAnalyses::put(const FileIdentity& file, CachedAnalysis analysis) {
  const std::lock_guard lock(mutex_);
  loaded().put(file, std::move(analysis));
  changed();
}

void KeptAnalyses::leaveAt(const FileIdentity& file, double seconds) {
  const std::lock_guard lock(mutex_);
  loaded().leaveAt(file, seconds);
  changed();
}

void KeptAnalyses::changed() {
  if (!cache_ || !cache_->changed() || due_) return;
  due_ = true;
  wake_.notify_all();
}

void KeptAnalyses::writeWhenDue() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return due_ || stopping_; });
    // A moment for the rest of a run of changes (a queue analysed one track after another), so
    // they are written together; the end does not wait.
    wake_.wait_for(lock, writeDelay_, [this] { return stopping_; });
    if (due_) write(lock);
    if (stopping_) return;
  }
}

void KeptAnalyses::write(std::unique_lock<std::mutex>& lock) {
  due_ = false;
  auto bytes = cache_->serialize();
  // Written without the lock, so lookups go on meanwhile; only this thread writes the file.
  lock.unlock();
  // A failed write loses only work that can be done again; the next change tries once more.
  (void)replaceFileContents(file_, bytes);
  lock.lock();
}

}  // namespace quorl::gtk
