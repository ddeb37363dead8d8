/*
 * Tests how album pictures are recognised, found beside a track, kept in a cache folder and
 * dropped when that folder grows too large. The helpers are checked first: leading bytes decide
 * the picture type, and a rank orders the file names worth trying. Real files in a temporary
 * folder then go through sideCoverPicture, which reaches them through an opener the caller
 * supplies, and through keepCover, which names a file by digest and type. coversToDrop is checked
 * on plain values, and boundKeptCovers applies the same kind of choice to files that keepCover
 * wrote.
 */
#include "lib/cover_art.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;

// The length is given because the signature is binary data; the text after it makes 16 bytes in
// all, enough to be taken as a PNG since the type is judged by the start.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "png body";
const std::string kJpeg = "\xFF\xD8\xFF\xE0jpeg body";
const std::string kDigest(64, 'a');

TEST(PictureExtension, JudgesByTheLeadingBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string_view> extension;
  };
  // The RIFF samples pass a length of 16 because they hold NUL bytes, at which a plain C string
  // would end. WebP and WAV both begin with RIFF, so the four letters after the size field have to
  // tell them apart.
  const std::vector<Case> cases = {
      {"JPEG", kJpeg, "jpg"},
      {"PNG", kPng, "png"},
      {"WebP", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
      {"GIF", "GIF89a....", "gif"},
      {"empty", "", std::nullopt},
      {"a PNG signature cut short", "\x89PNG", std::nullopt},
      {"RIFF alone", "RIFF", std::nullopt},
      {"RIFF that is a WAV", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), std::nullopt},
      {"SVG, which may hold script", "<svg xmlns='http://www.w3.org/2000/svg'/>", std::nullopt},
      {"a page", "<html><script>", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pictureExtension(c.bytes), c.extension) << c.name;
}

TEST(SideCoverRank, CoverBeforeFolderThenByExtensionInAnyCase) {
  struct Case {
    const char* name;
    std::optional<int> rank;
  };
  // The rank counts the extensions jpg, jpeg, png, webp from 0 for "cover" and from 4 for
  // "folder": "Folder.PNG" is 4 + 2 = 6. An empty rank means the name is not a candidate at all,
  // as for "cover.gif", although GIF bytes are a known picture type.
  const std::vector<Case> cases = {
      {"cover.jpg", 0},   {"COVER.JPG", 0},      {"Cover.jpeg", 1},  {"cover.png", 2},
      {"cover.webp", 3},  {"folder.jpg", 4},     {"Folder.PNG", 6},  {"folder.webp", 7},
      {"cover.gif", {}},  {"cover.jpg.mp3", {}}, {"covers.jpg", {}}, {"front.jpg", {}},
      {".cover.jpg", {}}, {"cover", {}},         {"cover.", {}},     {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sideCoverRank(c.name), c.rank) << c.name;
}

// Opens what the scope would allow: anything that does not lead below "hidden", links resolved.
Result<FileDescriptor> openUnlessHidden(const std::string& path) {
  std::error_code error;
  // Resolving comes before the check so that a link in the album is judged by where it ends, not
  // by its own path. A path that does not exist sets the error and is refused too.
  const auto resolved = fs::canonical(path, error).string();
  if (error || resolved.find("/hidden/") != std::string::npos) return Error{"refused"};
  // O_NONBLOCK keeps the open from waiting for a writer should the name be a FIFO. A folder opens
  // without an error here, so sideCoverPicture itself has to turn down what is not a regular file.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) return Error{"cannot open"};
  return file;
}

TEST(SideCoverPicture, TakesTheBestPictureTheScopeLetsThrough) {
  testing::TempDir dir;
  const auto track = dir.file("album/01.flac", "audio");
  EXPECT_EQ(sideCoverPicture(track, openUnlessHidden), std::nullopt) << "no cover yet";

  // Stored as "Folder.JPG" to show that the folder's real names are matched without regard to
  // case, also on a file system that tells case apart.
  dir.file("album/Folder.JPG", kJpeg);
  EXPECT_EQ(sideCoverPicture(track, openUnlessHidden), kJpeg);
  dir.file("album/cover.png", kPng);
  EXPECT_EQ(sideCoverPicture(track, openUnlessHidden), kPng) << "cover before folder";

  // Better names that are no picture, too large, refused or no file give way to the next.
  dir.file("album/COVER.JPEG", "<svg/>");
  // The file still starts with JPEG bytes and has the best rank, 0, so its size alone, one byte
  // past the limit, rules it out.
  fs::resize_file(dir.file("album/cover.jpg", kJpeg), kCoverByteLimit + 1);
  EXPECT_EQ(sideCoverPicture(track, openUnlessHidden), kPng);
  fs::remove(dir / "album/cover.jpg");
  // The linked file is a valid PNG with extra text at its end, so reading it through the link
  // would give a result different from kPng and fail the next check.
  dir.link("album/cover.jpg", dir.file("hidden/secret.png", kPng + " secret"));
  EXPECT_EQ(sideCoverPicture(track, openUnlessHidden), kPng);
  fs::remove(dir / "album/cover.jpg");
  dir.dir("album/cover.jpg");
  EXPECT_EQ(sideCoverPicture(track, openUnlessHidden), kPng);

  EXPECT_EQ(sideCoverPicture("album/01.flac", openUnlessHidden), std::nullopt)
      << "a relative path has no folder to look in";
}

TEST(SideCoverPicture, APictureAtTheLimitIsTaken) {
  testing::TempDir dir;
  const auto track = dir.file("t.wav");
  const auto cover = dir.file("cover.png", kPng);
  // Growing the file fills it with zero bytes behind the PNG signature, so it stays a picture by
  // its first bytes and is exactly as large as allowed.
  fs::resize_file(cover, kCoverByteLimit);
  const auto picture = sideCoverPicture(track, openUnlessHidden);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size(), kCoverByteLimit);
}

struct stat statusOf(const fs::path& path) {
  // Zeroed first, so a failed stat gives mode 0 and inode 0 instead of leftover memory.
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status;
}

// The mask drops the file type bits and keeps the permission bits along with setuid, setgid and
// sticky, so a stray special bit would show up as well.
mode_t modeOf(const fs::path& path) { return statusOf(path).st_mode & 07777; }

TEST(KeepCover, WritesEachPictureOncePrivatelyUnderItsDigest) {
  testing::TempDir dir;
  // Neither "cache" nor "covers" exists yet; keepCover has to create both, and the mode checks
  // below cover the parent as well as the folder itself.
  const auto folder = dir / "cache/covers";
  auto kept = keepCover(folder, kDigest, kPng);
  ASSERT_TRUE(kept.ok()) << kept.error().message;
  EXPECT_EQ(kept.value(), folder / (kDigest + ".png"));
  EXPECT_EQ(dir.read("cache/covers/" + kDigest + ".png"), kPng);
  EXPECT_EQ(modeOf(kept.value()), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(dir / "cache"), 0700u);
  EXPECT_TRUE(isKeptCover(folder, kept.value().string()));

  // Kept already: the same file stays, as a rewrite would rename another over it.
  const auto before = statusOf(kept.value()).st_ino;
  ASSERT_TRUE(keepCover(folder, kDigest, kPng).ok());
  EXPECT_EQ(statusOf(kept.value()).st_ino, before);
  // A file cut short under that name is written again.
  fs::resize_file(kept.value(), 3);
  ASSERT_TRUE(keepCover(folder, kDigest, kPng).ok());
  EXPECT_EQ(dir.read("cache/covers/" + kDigest + ".png"), kPng);
}

TEST(KeepCover, RefusesWhatIsNoPictureOrNoDigest) {
  testing::TempDir dir;
  const auto folder = dir / "covers";
  EXPECT_FALSE(keepCover(folder, kDigest, "<svg/>").ok());
  EXPECT_FALSE(keepCover(folder, kDigest, "").ok());
  EXPECT_FALSE(keepCover(folder, "../../etc/passwd", kPng).ok());
  // A digest is exactly 64 lower-case hex digits: the upper-case one and the one of 63 characters
  // each break one half of that rule.
  EXPECT_FALSE(keepCover(folder, std::string(64, 'A'), kPng).ok());
  EXPECT_FALSE(keepCover(folder, std::string(63, 'a'), kPng).ok());
  std::string huge = kJpeg;
  huge.resize(kCoverByteLimit + 1);
  EXPECT_FALSE(keepCover(folder, kDigest, huge).ok());
  // None of the refusals may leave a trace: the arguments are checked before the folder is
  // created.
  EXPECT_FALSE(fs::exists(folder));
}

TEST(CoversToDrop, TheLeastRecentlyUsedGoUntilTheRestFitAndThoseInUseStay) {
  struct Case {
    const char* name;
    std::vector<KeptCover> kept;
    std::set<std::string, std::less<>> inUse;
    std::uint64_t limit;
    std::vector<std::string> dropped;
  };
  // Each entry is name, size and time of last use, listed out of time order so the function has to
  // sort. The sizes add up to 120: at a limit of 119 dropping "a" leaves 80, and at 40 "b" must go
  // too.
  const std::vector<KeptCover> three = {{"b", 40, 2}, {"c", 40, 3}, {"a", 40, 1}};
  const std::vector<Case> cases = {
      {"within the limit", three, {}, 120, {}},
      {"one over", three, {}, 119, {"a"}},
      {"the oldest first, as many as it takes", three, {}, 40, {"a", "b"}},
      {"nothing left when nothing fits", three, {}, 0, {"a", "b", "c"}},
      {"one in use is passed over", three, {"a"}, 80, {"b"}},
      {"in use stay past the limit", three, {"a", "c"}, 40, {"b"}},
      {"all in use", three, {"a", "b", "c"}, 0, {}},
      {"a large old one may be enough", {{"big", 100, 1}, {"small", 10, 2}}, {}, 50, {"big"}},
      {"the same moment goes by name",
       {{"y", 10, 5}, {"x", 10, 5}, {"z", 10, 5}},
       {},
       15,
       {"x", "y"}},
      {"none kept", {}, {}, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coversToDrop(c.kept, c.inUse, c.limit), c.dropped) << c.name;
  }
}

// The folder as it is weighed on disk: sizes and times of the files keepCover names, nothing
// else touched.
TEST(BoundKeptCovers, DropsTheLeastRecentlyUsedFilesOnDisk) {
  testing::TempDir dir;
  const auto folder = dir / "covers";
  const auto keep = [&](char digit, std::time_t usedAt) {
    const std::string digest(64, digit);
    const auto kept = keepCover(folder, digest, kPng + std::string(100, 'x'));
    // Access and modification time are both set, in seconds since 1970, so the order of use is
    // fixed by the test and not by how fast the files were written.
    const timespec times[2] = {{usedAt, 0}, {usedAt, 0}};
    ::utimensat(AT_FDCWD, kept.value().c_str(), times, 0);
    return kept.value().filename().string();
  };
  const auto oldest = keep('1', 1000);
  keep('2', 2000);
  const auto newest = keep('3', 3000);
  const auto other = dir.file("covers/notes.txt", std::string(1000, 'n'));
  const auto kept = [&] {
    std::set<std::string> names;
    for (const auto& file : fs::directory_iterator(folder)) names.insert(file.path().filename());
    return names;
  };

  // Three covers of equal size against room for two: the oldest is in use, so the second goes
  // instead. The 1000 bytes of notes.txt must not count, or the third would have to go as well.
  boundKeptCovers(folder, {oldest}, 2 * (kPng.size() + 100));
  EXPECT_EQ(kept(), (std::set<std::string>{oldest, newest, "notes.txt"}));

  // Kept again is used now, and outlives one used since it was first kept.
  keep('3', 4000);
  // The first 64 characters of the file name are the digest without ".png". No time is set by hand
  // here, so keepCover's own refresh to the present must beat the 4000 given to the third cover.
  ASSERT_TRUE(keepCover(folder, oldest.substr(0, 64), kPng + std::string(100, 'x')).ok());
  boundKeptCovers(folder, {}, kPng.size() + 100);
  EXPECT_EQ(kept(), (std::set<std::string>{oldest, "notes.txt"}));
}

TEST(IsKeptCover, OnlyADigestNameDirectlyInTheFolder) {
  const fs::path folder = "/home/u/.cache/app/covers";
  struct Case {
    std::string path;
    bool kept;
  };
  // No file is created for these paths, so the answer comes from the path itself. The one with
  // "/../" begins with the folder's text yet leads out of it, which a mere prefix check would
  // miss.
  const std::vector<Case> cases = {
      {folder.string() + "/" + kDigest + ".jpg", true},
      {folder.string() + "/" + kDigest + ".webp", true},
      {folder.string() + "/" + kDigest + ".svg", false},
      {folder.string() + "/" + kDigest + ".jpg.sh", false},
      {folder.string() + "/" + kDigest, false},
      {folder.string() + "/abc.jpg", false},
      {folder.string() + "/sub/" + kDigest + ".jpg", false},
      {folder.string() + "/../" + kDigest + ".jpg", false},
      {"/home/u/Music/" + kDigest + ".jpg", false},
      {kDigest + ".jpg", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isKeptCover(folder, c.path), c.kept) << c.path;
}

}  // namespace
}  // namespace quorl
