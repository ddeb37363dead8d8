/*
 * Checks which local files may be served and how requests for parts of them are answered. The
 * scope tests build a small tree of files, links and odd entries, make a LocalFileScope from root
 * folders and a picked file, and ask for a decision on a path. The other tests need no disk: they
 * decode a path from a URL, read a Range header, plan the status and ranges to send, and format
 * Content-Range. What parseRangeHeader returns goes straight into planByteRanges, an empty
 * optional standing for a header to ignore.
 */
#include "lib/local_files.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace quorl {

// Readable failures: the decision by name, ranges as start-end.
void PrintTo(LocalFileDecision decision, std::ostream* out) {
  // Indexed by the enumerator's value, so the order here has to follow the order in the enum.
  constexpr const char* names[] = {"Allowed", "Forbidden", "NotFound"};
  *out << names[static_cast<int>(decision)];
}

void PrintTo(const RangePlan& plan, std::ostream* out) {
  *out << plan.status;
  for (const auto& range : plan.ranges) *out << " " << range.start << "-" << range.end;
}

namespace {

using testing::TempDir;
using enum LocalFileDecision;

class LocalFileScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.file("home/Music/a.mp3");
    dir_.file("home/Music/sub/deeper/b.flac");
    dir_.file("home/notes.ogg");
    dir_.file("home/.cache/c.mp3");
    dir_.file("home/Music/.d.mp3");
    dir_.file("home/Music/.e/f.mp3");
    dir_.file("outside/x.mp3");
    dir_.file("outside/picked.mp3");
    // A folder with a music file's name, so that its kind and not its name must be what gets it
    // refused.
    dir_.dir("home/Music/album.mp3");
    ::mkfifo((dir_ / "home/Music/pipe.mp3").c_str(), 0600);
    dir_.link("home/Music/escape.mp3", dir_ / "outside/x.mp3");
    // A relative target is resolved from the link's own folder: from home/Music, ../.cache/c.mp3
    // is home/.cache/c.mp3, a hidden folder inside the home root.
    dir_.link("home/Music/into-hidden.mp3", "../.cache/c.mp3");
    dir_.link("home/Music/to-picked.mp3", dir_ / "outside/picked.mp3");
    dir_.link("home/Music/relative.mp3", "sub/deeper/b.flac");
    dir_.link("home/.link.mp3", "Music/a.mp3");
    dir_.link("outside/link-in.mp3", dir_ / "home/Music/a.mp3");
    dir_.link("home/Music/dangling.mp3", "gone.mp3");
    // A link to a whole folder, so that a path can pass through a link in its middle and not just
    // end at one.
    dir_.link("home/Music/out", dir_ / "outside");

    scope_ = makeLocalFileScope({dir_ / "home/Music", dir_ / "home"});
    // The file has to exist when it is picked, so this comes after the tree is built.
    ASSERT_TRUE(addPickedFile(scope_, dir_ / "outside/picked.mp3"));
  }

  std::string at(std::string_view relative) const { return (dir_ / relative).string(); }

  TempDir dir_;
  LocalFileScope scope_;
};

// Both paths must pass: the one asked for and the one its links resolve to, except that a link
// inside the roots may lead to a picked file. NotFound is given just where the scope covers the
// path; a missing file elsewhere is Forbidden, as an existing one would be.
TEST_F(LocalFileScopeTest, DecidesByTheRequestedAndTheResolvedPath) {
  struct Case {
    const char* name;
    std::string path;
    LocalFileDecision decision;
  };
  const std::vector<Case> cases = {
      {"file in the music directory", at("home/Music/a.mp3"), Allowed},
      {"any depth below a root", at("home/Music/sub/deeper/b.flac"), Allowed},
      {"file of the home directory", at("home/notes.ogg"), Allowed},
      {"file in a hidden folder", at("home/.cache/c.mp3"), Forbidden},
      {"hidden file name", at("home/Music/.d.mp3"), Forbidden},
      {"hidden folder below the music directory", at("home/Music/.e/f.mp3"), Forbidden},
      {"outside every root", at("outside/x.mp3"), Forbidden},
      {"system file", "/etc/passwd", Forbidden},
      {"picked file outside the roots", at("outside/picked.mp3"), Allowed},
      {"link in the scope leading out of it", at("home/Music/escape.mp3"), Forbidden},
      {"link in the scope leading into a hidden folder", at("home/Music/into-hidden.mp3"),
       Forbidden},
      {"link in the scope leading to a picked file", at("home/Music/to-picked.mp3"), Allowed},
      {"link within the scope", at("home/Music/relative.mp3"), Allowed},
      {"hidden link to a visible file", at("home/.link.mp3"), Forbidden},
      {"link outside the scope into it", at("outside/link-in.mp3"), Forbidden},
      {"parent component even when it stays inside", at("home/Music/sub/../a.mp3"), Forbidden},
      {"parent component leading out", at("home/../outside/x.mp3"), Forbidden},
      {"dot component is a hidden name", at("home/Music/./a.mp3"), Forbidden},
      {"doubled slash", at("home/Music//a.mp3"), Allowed},
      {"relative path", "home/Music/a.mp3", Forbidden},
      {"empty path", "", Forbidden},
      {"NUL byte", at("home/Music/a.mp3") + std::string("\0.txt", 5), Forbidden},
      {"missing file in the scope", at("home/Music/gone.mp3"), NotFound},
      {"missing folder in the scope", at("home/Music/gone/a.mp3"), NotFound},
      // Where a link leads, missing and existing look alike, so nothing is told about either.
      {"dangling link in the scope", at("home/Music/dangling.mp3"), Forbidden},
      {"missing file through a link leading out", at("home/Music/out/gone.mp3"), Forbidden},
      {"existing file through a link leading out", at("home/Music/out/x.mp3"), Forbidden},
      {"missing file in a hidden folder", at("home/.cache/gone.mp3"), Forbidden},
      {"missing file outside the scope", at("outside/gone.mp3"), Forbidden},
      {"a file used as a folder", at("home/Music/a.mp3/b.mp3"), NotFound},
      {"folder", at("home/Music/album.mp3"), Forbidden},
      {"a root itself", at("home/Music"), Forbidden},
      {"named pipe, which would block the server", at("home/Music/pipe.mp3"), Forbidden},
  };
  for (const auto& c : cases)
    EXPECT_EQ(checkLocalFile(scope_, c.path).decision, c.decision) << c.name;
}

TEST_F(LocalFileScopeTest, AnAllowedFileIsOpenedByItsResolvedPath) {
  const auto check = checkLocalFile(scope_, at("home/Music/relative.mp3"));
  EXPECT_EQ(check.decision, Allowed);
  EXPECT_EQ(check.canonicalPath, at("home/Music/sub/deeper/b.flac"));
  // A refused file gives no path, so there is nothing a caller could open by mistake.
  EXPECT_EQ(checkLocalFile(scope_, at("home/.cache/c.mp3")).canonicalPath, "");
}

TEST_F(LocalFileScopeTest, APickedFileThatWentAwayIsNotFound) {
  const auto picked = dir_.file("outside/later.mp3");
  ASSERT_TRUE(addPickedFile(scope_, picked));
  std::filesystem::remove(picked);
  // The pick outlasts the file, so the path is still in scope and the answer is NotFound, where
  // other missing files outside the roots are Forbidden.
  EXPECT_EQ(checkLocalFile(scope_, picked.string()).decision, NotFound);
  EXPECT_FALSE(addPickedFile(scope_, picked)) << "a missing file cannot be picked";
}

// Goes by names, not by what is on the disk: never-made is covered though it does not exist. A
// picked file covers itself but not the folder it lies in.
TEST_F(LocalFileScopeTest, CoversFoldersAndFilesByTheirNames) {
  for (const auto& [path, covered] : std::vector<std::pair<std::string, bool>>{
           {"home/Music/sub", true},
           {"home/Music/sub/deeper/b.flac", true},
           {"home/Music/never-made", true},
           {"home/.cache", false},
           {"home/Music/.e/f.mp3", false},
           {"outside", false},
           {"outside/picked.mp3", true},
           {"outside/x.mp3", false},
       }) {
    EXPECT_EQ(inLocalFileScope(scope_, at(path)), covered) << path;
  }
}

TEST_F(LocalFileScopeTest, RootsMatchSpelledThroughALinkOrResolved) {
  const auto linked = dir_.link("home-link", "home");
  const LocalFileScope scope = makeLocalFileScope({linked, "relative/root", ""});
  // The relative and the empty root are dropped. The remaining one counts twice, once as spelled
  // through home-link and once resolved to home, which is why both spellings below are allowed.
  ASSERT_EQ(scope.roots.size(), 2u);
  EXPECT_EQ(checkLocalFile(scope, (linked / "Music/a.mp3").string()).decision, Allowed);
  EXPECT_EQ(checkLocalFile(scope, at("home/Music/a.mp3")).decision, Allowed);
  EXPECT_EQ(checkLocalFile(scope, at("home/.cache/c.mp3")).decision, Forbidden);
  // A root given with a trailing slash still matches only whole names.
  const LocalFileScope slashed = makeLocalFileScope({dir_ / "home/Mus/"});
  // home/Mus begins the letters of home/Music, so a plain prefix comparison would let this file
  // through.
  EXPECT_EQ(checkLocalFile(slashed, at("home/Music/a.mp3")).decision, Forbidden);
}

TEST(LocalFileUrlPath, DecodesTheWholePathFromOneComponent) {
  struct Case {
    const char* name;
    std::string urlPath;
    std::optional<std::string> path;
  };
  // The first slash belongs to the URL and the rest is decoded as one piece: /%2Fm%2F..%2Fx gives
  // /m/../x. The parent component is kept, since checkLocalFile refuses it and needs to see it.
  const std::vector<Case> cases = {
      {"encoded slashes", "/%2Fhome%2Fu%2FMusic%2Fa.mp3", "/home/u/Music/a.mp3"},
      {"non-ASCII as UTF-8 bytes", "/%2Fm%2Fcaf%C3%A9.mp3", "/m/caf\xC3\xA9.mp3"},
      {"literal characters pass", "/%2Fm%2Fa (1)!.mp3", "/m/a (1)!.mp3"},
      {"encoded parent stays visible to the scope check", "/%2Fm%2F..%2Fx", "/m/../x"},
      {"no leading slash", "%2Fm%2Fa.mp3", std::nullopt},
      {"malformed escape", "/%2Fm%2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(localFilePathFromUrlPath(c.urlPath), c.path) << c.name;
}

// Both ends of a range are inclusive, so the last byte of a 100-byte file is 99. Ranges are cut to
// the file, sorted and merged when they overlap or touch: 0-50 and 40-60 become 0-60, and 0-9 with
// 10-19 becomes 0-19. No byte is therefore sent twice.
TEST(PlanByteRanges, ServesWhatCanBeServedOnce) {
  struct Case {
    const char* name;
    std::optional<std::vector<ByteRange>> requested;
    std::uint64_t size;
    RangePlan plan;
  };
  // A missing optional means the whole file with 200, while a list with nothing left to serve
  // means 416. In an empty file the last byte is -1, which is how its open-ended range comes to be
  // 0 to -1.
  const std::vector<Case> cases = {
      {"no Range header", std::nullopt, 100, {200, {}}},
      {"no Range header, empty file", std::nullopt, 0, {200, {}}},
      {"whole file as a range", {{{0, 99}}}, 100, {206, {{0, 99}}}},
      {"open-ended from the middle", {{{50, 99}}}, 100, {206, {{50, 99}}}},
      {"suffix", {{{90, 99}}}, 100, {206, {{90, 99}}}},
      {"suffix longer than the file", {{{-50, 19}}}, 20, {206, {{0, 19}}}},
      {"end past the end", {{{10, 1000}}}, 100, {206, {{10, 99}}}},
      {"last byte", {{{99, 99}}}, 100, {206, {{99, 99}}}},
      {"start at the end", {{{100, 200}}}, 100, {416, {}}},
      {"start past the end", {{{500, 600}}}, 100, {416, {}}},
      {"several", {{{0, 9}, {20, 29}}}, 100, {206, {{0, 9}, {20, 29}}}},
      {"several, unsorted", {{{20, 29}, {0, 9}}}, 100, {206, {{0, 9}, {20, 29}}}},
      {"overlapping ones merge", {{{0, 50}, {40, 60}}}, 100, {206, {{0, 60}}}},
      {"adjacent ones merge", {{{0, 9}, {10, 19}}}, 100, {206, {{0, 19}}}},
      {"one inside another", {{{0, 50}, {10, 20}}}, 100, {206, {{0, 50}}}},
      {"repeated whole-file ranges", {{{0, 99}, {0, 99}, {0, 99}}}, 100, {206, {{0, 99}}}},
      {"unsatisfiable ones dropped", {{{0, 9}, {200, 300}}}, 100, {206, {{0, 9}}}},
      {"empty file, open-ended", {{{0, -1}}}, 0, {416, {}}},
      {"empty file, suffix", {{{-500, -1}}}, 0, {416, {}}},
      {"no ranges at all", std::vector<ByteRange>{}, 100, {416, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(planByteRanges(c.requested, c.size), c.plan) << c.name;
}

// The size, 100 here, turns open forms into plain ranges: 10- ends at 99, and -5 starts at 100 - 5
// = 95. One malformed range makes the result empty, so the header is ignored.
TEST(ParseRangeHeader, ReadsByteRangesAndIgnoresTheRest) {
  struct Case {
    const char* name;
    std::string header;
    std::optional<std::vector<ByteRange>> ranges;
  };
  // Numbers too large for 64 bits stop at INT64_MAX instead of wrapping round. A huge suffix then
  // starts far below zero, which planByteRanges raises to 0.
  const std::vector<Case> cases = {
      {"one range", "bytes=10-19", {{{10, 19}}}},
      {"open-ended", "bytes=10-", {{{10, 99}}}},
      {"suffix", "bytes=-5", {{{95, 99}}}},
      {"several, with blanks", "bytes=0-9, 20-29 ,-1", {{{0, 9}, {20, 29}, {99, 99}}}},
      {"start past any offset", "bytes=99999999999999999999-", {{{INT64_MAX, INT64_MAX}}}},
      {"end past any offset", "bytes=0-99999999999999999999", {{{0, INT64_MAX}}}},
      {"suffix past any offset", "bytes=-99999999999999999999", {{{100 - INT64_MAX, 99}}}},
      {"another unit", "items=0-9", std::nullopt},
      {"end before start", "bytes=9-0", std::nullopt},
      {"not a number", "bytes=a-9", std::nullopt},
      {"no dash", "bytes=5", std::nullopt},
      {"empty list elements are skipped", "bytes=0-9,, 20-29,", {{{0, 9}, {20, 29}}}},
      {"only empty list elements", "bytes= , ,", std::nullopt},
      {"no ranges at all", "bytes=", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseRangeHeader(c.header, 100), c.ranges) << c.name;
  // What the server answers: a start past every byte is unsatisfiable, not the whole file.
  EXPECT_EQ(planByteRanges(parseRangeHeader("bytes=99999999999999999999-", 100), 100).status, 416);
}

TEST(ContentRange, NamesTheRangeAndTheSize) {
  EXPECT_EQ(contentRange({0, 99}, 100), "bytes 0-99/100");
  // Offsets above 4294967295, so a value squeezed into 32 bits on the way would show.
  EXPECT_EQ(contentRange({5000000000, 5000000001}, 6000000000),
            "bytes 5000000000-5000000001/6000000000");
  // With no range to name, a star takes its place and the size tells the client what it could ask
  // for.
  EXPECT_EQ(unsatisfiedContentRange(0), "bytes */0");
  EXPECT_EQ(unsatisfiedContentRange(100), "bytes */100");
}

}  // namespace
}  // namespace quorl
