#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace quorl {

// One file as the system knows it, whoever opened it: the analysis and the engine each open the
// same file on their own, and a file written since is another one.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;

  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of an open file; none when it cannot be asked.
std::optional<FileIdentity> identityOf(int fd);

// What the analysis measured of a file by decoding all of it.
struct MeasuredAudio {
  double peak = 0;      // its loudest sample, 0 to 1
  double duration = 0;  // seconds, exact
};

// The measures of the files the analysis decoded, for playback to find by file; the latest
// `capacity` are kept. Any thread.
class MeasuredFiles {
 public:
  explicit MeasuredFiles(std::size_t capacity = 4096) : capacity_(capacity) {}

  void add(const FileIdentity& file, const MeasuredAudio& measured);
  std::optional<MeasuredAudio> find(const FileIdentity& file) const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::map<FileIdentity, MeasuredAudio> measures_;
  std::deque<FileIdentity> inOrder_;
};

}  // namespace quorl
