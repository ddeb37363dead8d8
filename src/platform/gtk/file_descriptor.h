#pragma once

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace quorl::gtk {

// Owns one open file descriptor.
struct FileDescriptor {
  int fd = -1;
  explicit FileDescriptor(int value) : fd(value) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens a canonical path that was judged a moment ago for reading, following no link anywhere
// along it: a canonical path holds none, so a link met now was swapped in since the judgement and
// could lead anywhere. Non-blocking, so a named pipe swapped in cannot hold the reader. -1 with
// errno set on failure (ELOOP for a link).
inline int openJudgedPath(const std::string& canonicalPath) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  open_how how{};
  how.flags = kFlags;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const auto opened = ::syscall(SYS_openat2, AT_FDCWD, canonicalPath.c_str(), &how, sizeof how);
  if (opened >= 0 || errno != ENOSYS) return static_cast<int>(opened);

  // Kernels before 5.6: one name at a time, each opened without following a link.
  if (canonicalPath.empty() || canonicalPath.front() != '/') {
    errno = EINVAL;
    return -1;
  }
  FileDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string_view rest = std::string_view(canonicalPath).substr(1);
  while (folder.fd >= 0) {
    const auto slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    if (slash == std::string_view::npos) return ::openat(folder.fd, name.c_str(), kFlags);
    rest.remove_prefix(slash + 1);
    FileDescriptor next(
        ::openat(folder.fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::swap(folder.fd, next.fd);
  }
  return -1;
}

}  // namespace quorl::gtk
