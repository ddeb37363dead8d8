// A local-file URL from the page, decoded and judged against the scope: whatever the URL holds
// (escapes, "..", NUL bytes, links in and out), an allowed file is a regular file reached below a
// root without passing a hidden name, or the file the user picked.
//
// Input: the rest of a URL path after the encoded fixture folder, so "/home/Music/a.mp3" asks for
// that file of the fixture and escapes can reach anything from there.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "lib/local_files.h"
#include "temp_dir.h"

using quorl::fuzz::require;

namespace {

struct Fixture {
  quorl::testing::TempDir dir;
  quorl::LocalFileScope scope;
  std::string encodedRoot;  // the fixture folder as the page's encodeURIComponent writes it

  Fixture() {
    dir.file("home/Music/a.mp3");
    dir.file("home/Music/sub/b.flac");
    dir.file("home/notes.ogg");
    dir.file("home/.cache/c.mp3");
    dir.file("home/Music/.d.mp3");
    dir.file("outside/x.mp3");
    dir.file("outside/picked.mp3");
    dir.dir("home/Music/album.mp3");
    ::mkfifo((dir / "home/Music/pipe.mp3").c_str(), 0600);
    dir.link("home/Music/relative.mp3", "sub/b.flac");
    dir.link("home/Music/escape.mp3", dir / "outside/x.mp3");
    dir.link("home/Music/into-hidden.mp3", "../.cache/c.mp3");
    dir.link("home/Music/to-picked.mp3", dir / "outside/picked.mp3");
    dir.link("home/Music/out", dir / "outside");
    dir.link("home/Music/dangling.mp3", "gone.mp3");
    // A root spelled through a link, as /home -> /var/home is.
    dir.link("linked-home", dir / "home");
    scope = quorl::makeLocalFileScope({dir / "linked-home/Music", dir / "home"});
    quorl::addPickedFile(scope, dir / "outside/picked.mp3");
    for (const char c : dir.path().string()) {
      const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                         c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' ||
                         c == ')';
      if (plain) {
        encodedRoot.push_back(c);
      } else {
        constexpr char kHex[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(c);
        encodedRoot += {'%', kHex[byte >> 4], kHex[byte & 15]};
      }
    }
  }
};

std::unique_ptr<Fixture> fixture;

// Strictly below `root`, with no name from there on starting with '.'.
bool visiblyBelow(const std::filesystem::path& path, const std::filesystem::path& root) {
  const auto relative = path.lexically_relative(root);
  if (relative.empty() || relative == ".") return false;
  for (const auto& name : relative) {
    if (name.native().starts_with('.')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fixture = std::make_unique<Fixture>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view rest(reinterpret_cast<const char*>(data), size);
  const auto path = quorl::localFilePathFromUrlPath("/" + fixture->encodedRoot + std::string(rest));
  if (!path) return 0;
  require(path->starts_with(fixture->dir.path().string()), "the fixture folder decodes as itself");

  const auto check = quorl::checkLocalFile(fixture->scope, *path);
  if (check.decision != quorl::LocalFileDecision::Allowed) {
    require(check.canonicalPath.empty(), "only an allowed file names a path");
    return 0;
  }

  const std::filesystem::path canonical(check.canonicalPath);
  require(std::filesystem::canonical(canonical) == canonical, "the judged path is canonical");
  require(std::filesystem::is_regular_file(canonical), "an allowed file is a regular file");
  const auto& roots = fixture->scope.roots;
  const bool inScope = fixture->scope.pickedFiles.contains(canonical) ||
                       std::any_of(roots.begin(), roots.end(),
                                   [&](const auto& root) { return visiblyBelow(canonical, root); });
  require(inScope, "an allowed file is visible below a root or picked");
  return 0;
}
