#include "lib/atomic_file.h"

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorl {
namespace {

Error systemError(std::string_view what, const std::filesystem::path& path, int code) {
  return Error{std::string(what) + " " + path.string() + ": " +
               std::generic_category().message(code)};
}

// Closes the descriptor on every path out; close() errors that matter are checked by hand first.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int retryingFsync(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

Result<bool> replaceFileContents(const std::filesystem::path& file, std::string_view text) {
  const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : ".";
  std::error_code created;
  std::filesystem::create_directories(directory, created);
  if (created) return systemError("cannot create", directory, created.value());

  // Hidden and fixed per file: saves of one file are serialised by its store, and a temporary
  // left by a crash is simply overwritten by the next save.
  std::string temporaryName = file.filename().string();
  temporaryName.insert(0, 1, '.');
  temporaryName += ".tmp";
  const std::filesystem::path temporary = directory / temporaryName;
  FileDescriptor out(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!out.valid()) return systemError("cannot create", temporary, errno);

  const auto discard = [&](std::string_view what, int code) {
    ::unlink(temporary.c_str());
    return systemError(what, temporary, code);
  };
  if (!writeAll(out.get(), text)) return discard("cannot write", errno);
  if (retryingFsync(out.get()) != 0) return discard("cannot flush", errno);
  if (::close(out.release()) != 0) return discard("cannot close", errno);
  if (::rename(temporary.c_str(), file.c_str()) != 0) return discard("cannot replace", errno);

  // The new file is in place; a directory that cannot be flushed only weakens durability after
  // a power cut, which is not worth failing a save that has otherwise succeeded.
  FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) retryingFsync(dir.get());
  return true;
}

std::optional<std::string> readFileContents(const std::filesystem::path& file) {
  // Non-blocking, so that a named pipe in the file's place reads as empty instead of hanging.
  FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return std::nullopt;
  std::string contents;
  char buffer[16384];
  while (true) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace quorl
