#include "lib/uploads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>
#include <utility>

#include "lib/atomic_file.h"

namespace quorl {
namespace {

UploadRefusal refusalOf(int error) {
  return error == ENOSPC || error == EDQUOT ? UploadRefusal::NoRoom : UploadRefusal::Failed;
}

// A file with no name in `folder`, readable by the user alone. Some file systems (network ones
// among them) cannot make one: there a named file is made and unlinked at once, so its name lives
// only for a moment, in a folder only the user may enter.
FileDescriptor anonymousFile(const std::filesystem::path& folder) {
  FileDescriptor file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file.valid() || (errno != EOPNOTSUPP && errno != EISDIR)) return file;
  std::string name = (folder / "upload-XXXXXX").string();
  file = FileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
  if (file.valid()) ::unlink(name.c_str());
  return file;
}

}  // namespace

IncomingUpload::IncomingUpload(IncomingUpload&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      file_(std::move(other.file_)),
      cap_(other.cap_),
      generation_(other.generation_),
      size_(other.size_) {}

IncomingUpload::~IncomingUpload() {
  if (!owner_) return;
  std::lock_guard lock(owner_->mutex_);
  --owner_->incoming_;
  --owner_->unclaimed_;
}

std::optional<UploadRefusal> IncomingUpload::append(std::span<const char> bytes) {
  const auto refuse = [this](UploadRefusal refusal) {
    file_ = FileDescriptor();
    return refusal;
  };
  if (!file_.valid()) return UploadRefusal::Failed;
  if (bytes.size() > cap_ - size_) return refuse(UploadRefusal::TooLarge);
  while (!bytes.empty()) {
    const auto wrote = ::pwrite(file_.get(), bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return refuse(wrote < 0 ? refusalOf(errno) : UploadRefusal::Failed);
    size_ += static_cast<std::uint64_t>(wrote);
    bytes = bytes.subspan(static_cast<std::size_t>(wrote));
  }
  return std::nullopt;
}

Uploads::Uploads(std::filesystem::path folder, std::uint64_t cap, UploadLimits limits, Clock now)
    : folder_(std::move(folder)), cap_(cap), limits_(limits), now_(std::move(now)) {}

std::variant<IncomingUpload, UploadRefusal> Uploads::begin(std::optional<std::uint64_t> announced) {
  if (announced && *announced > cap_) return UploadRefusal::TooLarge;
  std::uint64_t room = 0;
  {
    std::lock_guard lock(mutex_);
    releaseUnclaimedLocked();
    if (files_.size() + incoming_ >= limits_.maxHeld || unclaimed_ >= limits_.maxUnclaimed ||
        heldBytes_ >= limits_.maxHeldBytes) {
      return UploadRefusal::Crowded;
    }
    room = limits_.maxHeldBytes - heldBytes_;
    if (announced && *announced > room) return UploadRefusal::Crowded;
  }
  if (createPrivateDirectories(folder_) != 0) return UploadRefusal::Failed;
  auto file = anonymousFile(folder_);
  if (!file.valid()) return refusalOf(errno);
  struct statvfs disk {};
  if (announced && ::fstatvfs(file.get(), &disk) == 0 &&
      static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < *announced) {
    return UploadRefusal::NoRoom;
  }
  std::lock_guard lock(mutex_);
  // Counted from here on; the checks above may have raced another begin by one each, which
  // keep() settles for the bytes.
  ++incoming_;
  ++unclaimed_;
  return IncomingUpload(*this, std::move(file), std::min(cap_, room), generation_);
}

std::variant<int, UploadRefusal> Uploads::keep(IncomingUpload upload) {
  if (!upload.file_.valid()) return UploadRefusal::Failed;
  std::lock_guard lock(mutex_);
  if (upload.generation_ != generation_) return UploadRefusal::Gone;
  if (upload.size_ > limits_.maxHeldBytes - std::min(heldBytes_, limits_.maxHeldBytes)) {
    return UploadRefusal::Crowded;
  }
  // From coming in to kept: it stays unclaimed, and is no longer the incoming one's to count.
  upload.owner_ = nullptr;
  --incoming_;
  const int id = ++lastId_;
  heldBytes_ += upload.size_;
  files_.emplace(id, Kept{std::move(upload.file_), upload.size_, now_(), false});
  return id;
}

FileDescriptor Uploads::open(int id) const {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(id);
  if (found == files_.end()) return FileDescriptor();
  // Opened anew through the process's own descriptor rather than duplicated: a duplicate would
  // share one offset with every other reader, and could write.
  const auto self = "/proc/self/fd/" + std::to_string(found->second.file.get());
  return FileDescriptor(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
}

bool Uploads::claim(int id) {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(id);
  if (found == files_.end()) return false;
  if (!found->second.claimed) {
    found->second.claimed = true;
    --unclaimed_;
  }
  return true;
}

void Uploads::releaseUnclaimed() {
  std::lock_guard lock(mutex_);
  releaseUnclaimedLocked();
}

void Uploads::releaseUnclaimedLocked() {
  const auto now = now_();
  for (auto kept = files_.begin(); kept != files_.end();) {
    const auto next = std::next(kept);
    if (!kept->second.claimed && now - kept->second.keptAt >= limits_.claimWithin) erase(kept);
    kept = next;
  }
}

void Uploads::erase(std::map<int, Kept>::iterator kept) {
  if (!kept->second.claimed) --unclaimed_;
  heldBytes_ -= kept->second.size;
  files_.erase(kept);
}

void Uploads::release(int id) {
  std::lock_guard lock(mutex_);
  if (const auto found = files_.find(id); found != files_.end()) erase(found);
}

void Uploads::clear() {
  std::lock_guard lock(mutex_);
  while (!files_.empty()) erase(files_.begin());
  ++generation_;
}

}  // namespace quorl
