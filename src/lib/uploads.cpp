#include "lib/uploads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

Uploads::Uploads(std::filesystem::path folder, std::uint64_t cap)
    : folder_(std::move(folder)), cap_(cap) {}

std::variant<IncomingUpload, UploadRefusal> Uploads::begin(std::optional<std::uint64_t> announced) {
  if (announced && *announced > cap_) return UploadRefusal::TooLarge;
  if (createPrivateDirectories(folder_) != 0) return UploadRefusal::Failed;
  auto file = anonymousFile(folder_);
  if (!file.valid()) return refusalOf(errno);
  struct statvfs disk {};
  if (announced && ::fstatvfs(file.get(), &disk) == 0 &&
      static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < *announced) {
    return UploadRefusal::NoRoom;
  }
  std::lock_guard lock(mutex_);
  return IncomingUpload(std::move(file), cap_, generation_);
}

std::optional<int> Uploads::keep(IncomingUpload upload) {
  if (!upload.file_.valid()) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (upload.generation_ != generation_) return std::nullopt;
  const int id = ++lastId_;
  files_.emplace(id, std::move(upload.file_));
  return id;
}

FileDescriptor Uploads::open(int id) const {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(id);
  if (found == files_.end()) return FileDescriptor();
  // Opened anew through the process's own descriptor rather than duplicated: a duplicate would
  // share one offset with every other reader, and could write.
  const auto self = "/proc/self/fd/" + std::to_string(found->second.get());
  return FileDescriptor(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
}

void Uploads::release(int id) {
  std::lock_guard lock(mutex_);
  files_.erase(id);
}

void Uploads::clear() {
  std::lock_guard lock(mutex_);
  files_.clear();
  ++generation_;
}

}  // namespace quorl
