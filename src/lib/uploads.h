#pragma once

// Files the page hands over by their bytes because the host knows no path for them: those chosen
// in the web view's own file picker, and dropped ones that came without a path. Each is kept in an
// anonymous file, named in no folder and readable by the user alone, until the page lets go of it
// or is loaded again; whoever plays or analyses it reads it through a descriptor of its own.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <variant>

#include "lib/file_descriptor.h"

namespace quorl {

// The most one upload may hold: more than any track, and a bound on what one request to the
// loopback server can make the host write.
inline constexpr std::uint64_t kUploadCap = std::uint64_t{2} << 30;

enum class UploadRefusal {
  TooLarge,  // beyond the cap
  NoRoom,    // the disk cannot hold it
  Failed,    // its file cannot be made or written
};

// One upload while its bytes come in, on one thread.
class IncomingUpload {
 public:
  // Appends the next bytes. A refusal ends the upload: its file goes at once.
  std::optional<UploadRefusal> append(std::span<const char> bytes);
  std::uint64_t size() const { return size_; }

 private:
  friend class Uploads;
  IncomingUpload(FileDescriptor file, std::uint64_t cap, std::uint64_t generation)
      : file_(std::move(file)), cap_(cap), generation_(generation) {}

  FileDescriptor file_;
  std::uint64_t cap_;
  std::uint64_t generation_;
  std::uint64_t size_ = 0;
};

// The uploads of the page now loaded, by id. Uploads come in on the local-file server's thread,
// readers open them on theirs and the page lets go of them on the main thread, so every call
// may come from any thread.
class Uploads {
 public:
  // Keeps the files in `folder`, made private to the user when missing.
  explicit Uploads(std::filesystem::path folder, std::uint64_t cap = kUploadCap);
  Uploads(const Uploads&) = delete;
  Uploads& operator=(const Uploads&) = delete;

  // Starts an upload of `announced` bytes, when the request tells how many: refused beyond the
  // cap, or when the disk has no room for them.
  std::variant<IncomingUpload, UploadRefusal> begin(std::optional<std::uint64_t> announced);
  // Keeps a whole upload and answers its id; nothing when the page that sent it is gone.
  std::optional<int> keep(IncomingUpload upload);
  // A read-only descriptor of the upload's file with an offset of its own, for one reader;
  // invalid for an id that is not kept.
  FileDescriptor open(int id) const;
  // The page let go of an upload; its file goes when its last reader closes it.
  void release(int id);
  // The page is loaded again: the uploads of the one before go, and those still coming in are
  // not kept. No id is given twice, so a late call of the page before names nothing.
  void clear();

 private:
  std::filesystem::path folder_;
  std::uint64_t cap_;
  mutable std::mutex mutex_;
  std::map<int, FileDescriptor> files_;
  int lastId_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace quorl
