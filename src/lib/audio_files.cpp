#include "lib/audio_files.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include <sys/stat.h>

#include "lib/page_values.h"
#include "lib/text.h"

namespace quorl {
namespace {

// The text after the last '.' of a file name. A name without a dot, or whose only dot leads it
// (a hidden file such as ".mp3"), has none; a name ending in '.' has the empty one.
std::optional<std::string_view> extensionOf(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Writes the candidate into `candidate`, reused across a batch so that a long list of paths
// costs no allocation per entry once the buffer has grown.
void joinCandidate(std::string_view input, std::string_view cwd, std::string& candidate) {
  candidate.clear();
  if (!input.starts_with('/') && !cwd.empty()) {
    candidate.append(cwd);
    if (!cwd.ends_with('/')) candidate.push_back('/');
  }
  candidate.append(input);
}

// The whole path through realpath(), for a candidate the folder's resolution below cannot
// answer alone (its last part a link, or no plain name).
std::optional<CliAudioFile> resolveWhole(const std::string& candidate) {
  char canonical[PATH_MAX];
  if (::realpath(candidate.c_str(), canonical) == nullptr) return std::nullopt;

  const std::string_view path(canonical);
  const auto slash = path.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
  // No invalid UTF-8 test is needed for the extension: the bytes of an invalid sequence are all
  // non-ASCII, so such an extension can never equal an entry of audioExtensions.
  const auto extension = extensionOf(name);
  if (!extension || !isAudioExtension(*extension)) return std::nullopt;

  // Asked last: the name alone rules most other files out without a system call.
  struct stat status {};
  if (::stat(canonical, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;

  return CliAudioFile{toValidUtf8(path), toValidUtf8(name)};
}

// realpath() resolves a path a part at a part, one system call each, so a list of files in one
// folder would resolve that folder again for every file. The folder's canonical form is kept
// instead, and the file's last part looked at once on its own: a name that is not a link is its
// own canonical name in the canonical folder. Only the folder named last is kept, as a list
// names a folder's files together, so a batch holds one path however long it is.
class FolderResolutions {
 public:
  std::optional<CliAudioFile> resolve(const std::string& candidate) {
    // A NUL would cut the path short at the system call and name a different file.
    if (candidate.find('\0') != std::string::npos) return std::nullopt;
    const auto slash = candidate.rfind('/');
    if (slash == std::string::npos) return resolveWhole(candidate);
    const std::string_view name = std::string_view(candidate).substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return resolveWhole(candidate);

    const auto folder = canonicalFolder(std::string_view(candidate).substr(0, slash));
    // What realpath() would meet on its way to the last part: it stops there too.
    if (!folder) return std::nullopt;
    std::string path = *folder;
    if (!path.ends_with('/')) path.push_back('/');
    path.append(name);
    if (path.size() >= PATH_MAX) return resolveWhole(candidate);

    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    if (S_ISLNK(status.st_mode)) return resolveWhole(candidate);
    const auto extension = extensionOf(name);
    if (!extension || !isAudioExtension(*extension) || !S_ISREG(status.st_mode)) {
      return std::nullopt;
    }
    auto shown = toValidUtf8(name);
    return CliAudioFile{isValidUtf8(path) ? std::move(path) : toValidUtf8(path), std::move(shown)};
  }

 private:
  // `folder` canonicalised, or nothing when it does not resolve; the empty text before a
  // leading '/' is the root.
  const std::optional<std::string>& canonicalFolder(std::string_view folder) {
    const std::string_view named = folder.empty() ? std::string_view("/") : folder;
    if (named != folder_ || !looked_) {
      folder_.assign(named);
      looked_ = true;
      char canonical[PATH_MAX];
      canonical_.reset();
      if (::realpath(folder_.c_str(), canonical) != nullptr) canonical_ = canonical;
    }
    return canonical_;
  }

  std::string folder_;
  bool looked_ = false;
  std::optional<std::string> canonical_;
};

}  // namespace

void to_json(Json& json, const CliAudioFile& file) { json = toPageJson(file); }

bool isAudioExtension(std::string_view extension) {
  return std::any_of(audioExtensions.begin(), audioExtensions.end(), [&](std::string_view known) {
    return equalsIgnoringAsciiCase(known, extension);
  });
}

std::optional<CliAudioFile> resolveAudioFile(std::string_view input, std::string_view cwd) {
  std::string candidate;
  joinCandidate(input, cwd, candidate);
  return FolderResolutions().resolve(candidate);
}

std::vector<CliAudioFile> resolveAudioFiles(const std::vector<std::string>& paths,
                                            std::string_view cwd) {
  std::vector<CliAudioFile> files;
  files.reserve(paths.size());
  std::string candidate;
  FolderResolutions folders;
  for (const std::string& input : paths) {
    joinCandidate(input, cwd, candidate);
    if (auto file = folders.resolve(candidate)) files.push_back(std::move(*file));
  }
  return files;
}

}  // namespace quorl
