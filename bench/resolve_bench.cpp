// resolve_audio_files over 10,000 paths against realpath() over the same list: a folder of
// files in the temporary HOME, named relative to it, a tenth of them missing or not audio.
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/audio_files.h"

namespace {

// Sorts the wall times of `runs` calls and takes the middle one, index 4 of 9, so one slow pass,
// such as a first with cold caches, does not shift the result. `runs` must be at least 1.
template <class Work>
double medianMs(Work work, int runs = 9) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  const auto root = std::filesystem::path(std::getenv("HOME")) / "Music" / "resolve-bench";
  std::filesystem::create_directories(root / "album");
  std::vector<std::string> paths;
  for (int i = 0; i < 10000; ++i) {
    const auto name = "album/track-" + std::to_string(i) + (i % 10 == 3 ? ".txt" : ".mp3");
    // Names whose number ends in 7 are never created, while the .txt ones ending in 3 are, so
    // realpath() finds 9,000 of the 10,000.
    if (i % 10 != 7) std::ofstream(root / name) << "x";
    paths.push_back(name);
  }
  const std::string cwd = root.string();
  std::size_t kept = 0;
  const double resolve = medianMs([&] { kept = quorl::resolveAudioFiles(paths, cwd).size(); });
  std::size_t found = 0;
  const double reference = medianMs([&] {
    // Starts over on each run; summed over nine runs it would print 81,000.
    found = 0;
    char buffer[PATH_MAX];
    // Joined to `cwd` by hand, because realpath() resolves relative names against the process's
    // own working directory.
    for (const auto& path : paths) found += realpath((cwd + "/" + path).c_str(), buffer) != nullptr;
  });
  std::printf("%.3f %.3f %zu %zu\n", resolve, reference, kept, found);
  std::filesystem::remove_all(root);
}
