#pragma once

// Files the page hands over by their bytes because the host knows no path for them: those chosen
// in the web view's own file picker, and dropped ones that came without a path. Each is kept in an
// anonymous file, named in no folder and readable by the user alone, until the page lets go of it
// or is loaded again; whoever plays or analyses it reads it through a descriptor of its own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// What the uploads held at once may come to. Whoever knows the server's secret can upload, and
// each upload held is a descriptor and disk space: so the page's own are bounded too, and those it
// never uses go soon.
struct UploadLimits {
  // Uploads held at once, coming in or kept.
  std::size_t maxHeld = 4096;
  // Their bytes together.
  std::uint64_t maxHeldBytes = std::uint64_t{16} << 30;
  // Uploads coming in or kept that no command of the page has named yet. The page names each
  // as soon as its answer comes, so a few are plenty.
  std::size_t maxUnclaimed = 64;
  // How long a kept upload waits to be named before it goes.
  std::chrono::steady_clock::duration claimWithin = std::chrono::seconds(30);
};

enum class UploadRefusal {
  TooLarge,  // beyond the cap
  NoRoom,    // the disk cannot hold it
  Failed,    // its file cannot be made or written
  Crowded,   // more uploads, or more of their bytes, than may be held at once
  Gone,      // the page that sent it has been loaded again
};

class Uploads;

// One upload while its bytes come in, on one thread. It counts among the uploads held from its
// start until it is kept or dropped.
class IncomingUpload {
 public:
  IncomingUpload(IncomingUpload&& other) noexcept;
  IncomingUpload& operator=(IncomingUpload&& other) = delete;
  ~IncomingUpload();

  // Appends the next bytes. A refusal ends the upload: its file goes at once.
  std::optional<UploadRefusal> append(std::span<const char> bytes);
  std::uint64_t size() const { return size_; }

 private:
  friend class Uploads;
  IncomingUpload(Uploads& owner, FileDescriptor file, std::uint64_t cap, std::uint64_t generation)
      : owner_(&owner), file_(std::move(file)), cap_(cap), generation_(generation) {}

  Uploads* owner_;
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
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Keeps the files in `folder`, made private to the user when missing; `cap` bounds one upload.
  explicit Uploads(std::filesystem::path folder, std::uint64_t cap = kUploadCap,
                   UploadLimits limits = {}, Clock now = std::chrono::steady_clock::now);
  Uploads(const Uploads&) = delete;
  Uploads& operator=(const Uploads&) = delete;

  // Starts an upload of `announced` bytes, when the request tells how many: refused beyond the
  // cap, when the disk has no room for them, or when as many uploads or bytes are held as the
  // limits allow (the unclaimed ones that waited too long go first).
  std::variant<IncomingUpload, UploadRefusal> begin(std::optional<std::uint64_t> announced);
  // Keeps a whole upload and answers its id: refused when the page that sent it is gone, or
  // when its bytes no longer fit among those held.
  std::variant<int, UploadRefusal> keep(IncomingUpload upload);
  // A command of the page names the upload: it stays until the page lets go of it. False for an
  // id that is not kept.
  bool claim(int id);
  // Lets go of the kept uploads no command named within the limits' time.
  void releaseUnclaimed();
  const UploadLimits& limits() const { return limits_; }
  // A read-only descriptor of the upload's file with an offset of its own, for one reader;
  // invalid for an id that is not kept.
  FileDescriptor open(int id) const;
  // The page let go of an upload; its file goes when its last reader closes it.
  void release(int id);
  // The page is loaded again: the uploads of the one before go, and those still coming in are
  // not kept. No id is given twice, so a late call of the page before names nothing.
  void clear();

 private:
  friend class IncomingUpload;
  struct Kept {
    FileDescriptor file;
    std::uint64_t size = 0;
    std::chrono::steady_clock::time_point keptAt;
    bool claimed = false;
  };
  // With `mutex_` held.
  void releaseUnclaimedLocked();
  void erase(std::map<int, Kept>::iterator kept);

  std::filesystem::path folder_;
  std::uint64_t cap_;
  UploadLimits limits_;
  Clock now_;
  mutable std::mutex mutex_;
  std::map<int, Kept> files_;
  // Kept uploads not claimed yet, and uploads coming in.
  std::size_t unclaimed_ = 0;
  std::size_t incoming_ = 0;
  std::uint64_t heldBytes_ = 0;
  int lastId_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace quorl
