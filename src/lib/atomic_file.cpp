#include "lib/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/file_descriptor.h"

namespace quorl {
namespace {

Error systemError(std::string_view what, const std::filesystem::path& path, int code) {
  return Error{std::string(what) + " " + path.string() + ": " +
               std::generic_category().message(code)};
}

// What the files hold is the user's own: readable by nobody else, like other programs' per-user
// state.
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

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

int createPrivateDirectories(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> missing;
  for (auto folder = directory; !folder.empty(); folder = folder.parent_path()) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return ENOTDIR;
      break;
    }
    if (errno != ENOENT) return errno;
    missing.push_back(folder);
    if (folder == folder.parent_path()) break;
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (::mkdir(folder->c_str(), kPrivateFolder) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

Result<bool> replaceFileContents(const std::filesystem::path& file, std::string_view text) {
  const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : ".";
  if (const int failed = createPrivateDirectories(directory)) {
    return systemError("cannot create", directory, failed);
  }

  // Hidden and fixed per file: saves of one file are serialised by its store, and a temporary
  // left by a crash is simply overwritten by the next save.
  std::string temporaryName = file.filename().string();
  temporaryName.insert(0, 1, '.');
  temporaryName += ".tmp";
  const std::filesystem::path temporary = directory / temporaryName;
  FileDescriptor out(::open(temporary.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kPrivateFile));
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

Result<std::optional<std::string>> readDataFile(const std::filesystem::path& file,
                                                std::size_t maxBytes) {
  // Non-blocking, so that a named pipe in the file's place cannot hold the reader before fstat
  // tells what it is.
  FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!in.valid()) {
    if (errno == ENOENT) return std::optional<std::string>();
    return systemError("cannot open", file, errno);
  }
  struct stat status {};
  if (::fstat(in.get(), &status) != 0) return systemError("cannot read", file, errno);
  if (!S_ISREG(status.st_mode)) return Error{file.string() + " is not a regular file"};
  const auto tooLarge = [&] {
    return Error{file.string() + " is larger than " + std::to_string(maxBytes) + " bytes"};
  };
  if (static_cast<std::uint64_t>(status.st_size) > maxBytes) return tooLarge();

  // The size told is only a hint: the file may grow while it is read, so the cap holds on what
  // is read too.
  std::string contents;
  char buffer[16384];
  while (true) {
    const std::size_t room = maxBytes + 1 - contents.size();
    const ssize_t got = ::read(in.get(), buffer, std::min(sizeof buffer, room));
    if (got < 0) {
      if (errno == EINTR) continue;
      return systemError("cannot read", file, errno);
    }
    if (got == 0) return std::optional<std::string>(std::move(contents));
    contents.append(buffer, static_cast<std::size_t>(got));
    if (contents.size() > maxBytes) return tooLarge();
  }
}

}  // namespace quorl
