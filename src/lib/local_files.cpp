#include "lib/local_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "lib/text.h"

namespace quorl {
namespace {

// Calls `visit` with each non-empty '/'-separated name of `path`; stops when it answers false.
template <class Visit>
bool everyName(std::string_view path, Visit visit) {
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (!name.empty() && !visit(name)) return false;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return true;
}

bool hasParentComponent(std::string_view path) {
  return !everyName(path, [](std::string_view name) { return name != ".."; });
}

// Whether `path` lies strictly below `root` with no name below the root starting with '.'
// (the file's own name included): the scope's patterns do not match hidden names.
bool visibleBelow(std::string_view path, std::string_view root) {
  while (root.size() > 1 && root.ends_with('/')) root.remove_suffix(1);
  if (root == "/") root = "";
  if (!path.starts_with(root) || path.size() <= root.size() || path[root.size()] != '/') {
    return false;
  }
  bool anyName = false;
  const bool visible = everyName(path.substr(root.size() + 1), [&](std::string_view name) {
    anyName = true;
    return !name.starts_with('.');
  });
  return visible && anyName;
}

bool inRoots(const LocalFileScope& scope, std::string_view path) {
  return std::any_of(
      scope.roots.begin(), scope.roots.end(),
      [&](const std::filesystem::path& root) { return visibleBelow(path, root.native()); });
}

bool isPicked(const LocalFileScope& scope, std::string_view path) {
  return scope.pickedFiles.contains(std::filesystem::path(path));
}

// Whether a link stands anywhere along the part of `path` that exists.
bool linkAlong(const std::string& path) {
  for (auto slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    struct stat status {};
    if (::lstat(prefix.c_str(), &status) != 0) return false;
    if (S_ISLNK(status.st_mode)) return true;
    if (slash == std::string::npos) return false;
  }
}

LocalFileCheck refused() { return {LocalFileDecision::Forbidden, {}}; }
LocalFileCheck missing() { return {LocalFileDecision::NotFound, {}}; }

}  // namespace

LocalFileScope makeLocalFileScope(const std::vector<std::filesystem::path>& roots) {
  LocalFileScope scope;
  for (const auto& root : roots) {
    if (root.empty() || !root.is_absolute()) continue;
    scope.roots.push_back(root.lexically_normal());
    std::error_code failed;
    const auto canonical = std::filesystem::canonical(root, failed);
    if (!failed && canonical != scope.roots.back()) scope.roots.push_back(canonical);
  }
  return scope;
}

bool addPickedFile(LocalFileScope& scope, const std::filesystem::path& file) {
  std::error_code failed;
  auto canonical = std::filesystem::canonical(file, failed);
  if (failed) return false;
  scope.pickedFiles.insert(std::move(canonical));
  return true;
}

bool inLocalFileScope(const LocalFileScope& scope, std::string_view canonicalPath) {
  return isPicked(scope, canonicalPath) || inRoots(scope, canonicalPath);
}

LocalFileCheck checkLocalFile(const LocalFileScope& scope, std::string_view requestedPath) {
  if (!requestedPath.starts_with('/') || hasParentComponent(requestedPath) ||
      requestedPath.find('\0') != std::string_view::npos) {
    return refused();
  }
  const std::string requested(requestedPath);

  char resolved[PATH_MAX];
  if (::realpath(requested.c_str(), resolved) == nullptr) {
    // Through a link, a missing file could be told from one the link leads to out of the scope:
    // both are refused alike.
    const bool absent = (errno == ENOENT || errno == ENOTDIR) && !linkAlong(requested);
    return absent && (inRoots(scope, requested) || isPicked(scope, requested)) ? missing()
                                                                               : refused();
  }
  const std::string_view canonical(resolved);

  // A picked file is allowed by whatever name it is asked for; anything else must be in the
  // scope both as asked and as resolved, so a link inside the scope cannot lead out of it or
  // into a hidden folder.
  if (!isPicked(scope, canonical) && !(inRoots(scope, requested) && inRoots(scope, canonical))) {
    return refused();
  }

  struct stat status {};
  if (::stat(resolved, &status) != 0) return missing();
  if (!S_ISREG(status.st_mode)) return refused();
  return {LocalFileDecision::Allowed, std::string(canonical)};
}

std::optional<std::string> localFilePathFromUrlPath(std::string_view urlPath) {
  if (!urlPath.starts_with('/')) return std::nullopt;
  return percentDecode(urlPath.substr(1));
}

RangePlan planByteRanges(std::optional<std::vector<ByteRange>> requested, std::uint64_t size) {
  if (!requested) return {200, {}};

  const auto last = static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX)) - 1;
  std::vector<ByteRange> ranges;
  ranges.reserve(requested->size());
  for (ByteRange range : *requested) {
    range.start = std::max<std::int64_t>(range.start, 0);  // a suffix longer than the file
    range.end = std::min(range.end, last);
    // Starts at or past the end (every range of an empty file) cannot be served; an end before
    // the start is what is left of such a range after clamping.
    if (range.start > last || range.end < range.start) continue;
    ranges.push_back(range);
  }
  if (ranges.empty()) return {416, {}};

  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
  std::vector<ByteRange> merged;
  for (const ByteRange& range : ranges) {
    if (!merged.empty() && range.start <= merged.back().end + 1) {
      merged.back().end = std::max(merged.back().end, range.end);
    } else {
      merged.push_back(range);
    }
  }
  return {206, std::move(merged)};
}

std::optional<std::vector<ByteRange>> parseRangeHeader(std::string_view header,
                                                       std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return std::nullopt;
  const auto fileSize = static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX));
  // Digits only; a number too large for the file offsets saturates, which still reads as "past
  // any end" rather than wrapping round to a small one.
  const auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (c - '0');
    }
    return value;
  };
  const auto trimmed = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
  };
  std::vector<ByteRange> ranges;
  std::string_view rest = header.substr(kUnit.size());
  while (true) {
    const auto comma = rest.find(',');
    const auto spec = trimmed(rest.substr(0, comma));
    const auto dash = spec.find('-');
    if (spec.empty()) {
      // HTTP lists may hold empty elements ("0-1,,2-3"), to be skipped; a list of nothing but
      // those is still malformed.
    } else if (dash == std::string_view::npos) {
      return std::nullopt;
    } else if (dash == 0) {
      const auto suffix = number(spec.substr(1));
      if (!suffix) return std::nullopt;
      ranges.push_back({fileSize - *suffix, fileSize - 1});
    } else {
      const auto start = number(spec.substr(0, dash));
      if (!start) return std::nullopt;
      const auto end = dash + 1 == spec.size()
                           ? std::optional<std::int64_t>(std::max(*start, fileSize - 1))
                           : number(spec.substr(dash + 1));
      if (!start || !end || *end < *start) return std::nullopt;
      ranges.push_back({*start, *end});
    }
    if (comma == std::string_view::npos) {
      if (ranges.empty()) return std::nullopt;
      return ranges;
    }
    rest.remove_prefix(comma + 1);
  }
}

std::string contentRange(ByteRange range, std::uint64_t size) {
  return "bytes " + std::to_string(range.start) + "-" + std::to_string(range.end) + "/" +
         std::to_string(size);
}

std::string unsatisfiedContentRange(std::uint64_t size) {
  return "bytes */" + std::to_string(size);
}

FileDescriptor openJudgedPath(const std::string& canonicalPath) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  open_how how{};
  how.flags = kFlags;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const auto opened = ::syscall(SYS_openat2, AT_FDCWD, canonicalPath.c_str(), &how, sizeof how);
  if (opened >= 0 || errno != ENOSYS) return FileDescriptor(static_cast<int>(opened));

  // Kernels before 5.6: one name at a time, each opened without following a link.
  if (canonicalPath.empty() || canonicalPath.front() != '/') {
    errno = EINVAL;
    return FileDescriptor();
  }
  FileDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string_view rest = std::string_view(canonicalPath).substr(1);
  while (folder.valid()) {
    const auto slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    if (slash == std::string_view::npos) {
      return FileDescriptor(::openat(folder.get(), name.c_str(), kFlags));
    }
    rest.remove_prefix(slash + 1);
    folder = FileDescriptor(
        ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return FileDescriptor();
}

}  // namespace quorl
