#include "platform/gtk/analysis/track_covers.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace quorl::gtk {
namespace {

namespace fs = std::filesystem;

// A distinct picture of `size` bytes for each album.
std::string pictureFor(char album, std::size_t size) {
  std::string png = std::string("\x89PNG\r\n\x1A\n", 8);
  png.resize(size, album);
  return png;
}

Result<FileDescriptor> openPath(const command::MediaSource& source) {
  FileDescriptor file(::open(source.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return Error{"cannot open " + source.path};
  return file;
}

struct Albums {
  testing::TempDir dir;
  fs::path covers = dir / "covers";
  static constexpr std::size_t kCoverSize = 1000;

  // The cover of `album`'s track as `run` hands it out.
  std::string coverOf(const TrackCovers& run, char album) {
    const auto track = dir.file(std::string("music/") + album + "/01.flac", "audio");
    dir.file(std::string("music/") + album + "/cover.png", pictureFor(album, kCoverSize));
    return run.coverOf(StreamTags(), command::MediaSource{.path = track.string()}).value_or("");
  }
  std::set<std::string> kept() const {
    std::set<std::string> paths;
    for (const auto& file : fs::directory_iterator(covers)) paths.insert(file.path().string());
    return paths;
  }
  TrackCovers run() const {
    return TrackCovers(
        covers, openPath, [](const fs::path&) {}, 3 * kCoverSize);
  }
};

void usedAt(const std::string& cover, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, cover.c_str(), times, 0), 0);
}

// Covers handed out stay for the rest of the run, past the bound; in the next run the bound drops
// the least recently used of the others, while the ones that run uses again stay.
TEST(TrackCovers, KeepsWhatTheRunHandedOutAndDropsTheLeastRecentlyUsedOfTheRest) {
  Albums albums;
  std::string a, b, c, d;
  {
    const auto first = albums.run();
    a = albums.coverOf(first, 'a');
    b = albums.coverOf(first, 'b');
    c = albums.coverOf(first, 'c');
    d = albums.coverOf(first, 'd');
    EXPECT_EQ(albums.kept(), (std::set<std::string>{a, b, c, d})) << "all handed out";
  }
  usedAt(a, 1000);
  usedAt(b, 2000);
  usedAt(c, 3000);
  usedAt(d, 4000);

  const auto second = albums.run();
  // The kept queue's entry of album a comes back first, and its cover with it.
  EXPECT_EQ(albums.coverOf(second, 'a'), a);
  EXPECT_EQ(albums.kept(), (std::set<std::string>{a, c, d}));
  const auto e = albums.coverOf(second, 'e');
  EXPECT_EQ(albums.kept(), (std::set<std::string>{a, d, e}));
  // One dropped is kept afresh when a track names it again.
  EXPECT_EQ(albums.coverOf(second, 'b'), b);
  EXPECT_EQ(albums.kept(), (std::set<std::string>{a, b, e}));
}

}  // namespace
}  // namespace quorl::gtk
