/*
 * Identifies an open file by its status fields and keeps a bounded table of measures under that
 * identity, a queue beside the map telling which entry goes first.
 */
#include "lib/measured_audio.h"

#include <sys/stat.h>

namespace quorl {

std::optional<FileIdentity> identityOf(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino), status.st_size,
                      status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec};
}

void MeasuredFiles::add(const FileIdentity& file, const MeasuredAudio& measured) {
  std::lock_guard lock(mutex_);
  // Only a new key joins the queue, so map and queue hold the same files; measuring a file again
  // replaces its values but not its place.
  if (measures_.insert_or_assign(file, measured).second) inOrder_.push_back(file);
  while (inOrder_.size() > capacity_) {
    measures_.erase(inOrder_.front());
    inOrder_.pop_front();
  }
}

std::optional<MeasuredAudio> MeasuredFiles::find(const FileIdentity& file) const {
  std::lock_guard lock(mutex_);
  const auto found = measures_.find(file);
  if (found == measures_.end()) return std::nullopt;
  return found->second;
}

}  // namespace quorl
