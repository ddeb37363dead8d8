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

std::optional<CliAudioFile> resolveCandidate(const std::string& candidate) {
  // A NUL would cut the path short at the system call and name a different file.
  if (candidate.find('\0') != std::string::npos) return std::nullopt;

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
  return resolveCandidate(candidate);
}

std::vector<CliAudioFile> resolveAudioFiles(const std::vector<std::string>& paths,
                                            std::string_view cwd) {
  std::vector<CliAudioFile> files;
  files.reserve(paths.size());
  std::string candidate;
  for (const std::string& input : paths) {
    joinCandidate(input, cwd, candidate);
    if (auto file = resolveCandidate(candidate)) files.push_back(std::move(*file));
  }
  return files;
}

}  // namespace quorl
