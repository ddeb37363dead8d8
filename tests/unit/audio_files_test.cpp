/*
 * Checks which paths count as audio files and what is returned for them. resolveAudioFile joins an
 * input to a working directory, follows links to the canonical file, and accepts it if that is a
 * regular file with an audio extension; resolveAudioFiles does the same for a list and leaves out
 * what fails. ResolveAudioFileTest makes its files, links and pipe afresh for each test and builds
 * the expected paths from the same scratch folder. The last tests pin the JSON form, the
 * extensions and the media types.
 */
#include "lib/audio_files.h"

#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace quorl {

// GoogleTest finds this through the namespace of CliAudioFile, so it has to stay in quorl itself;
// inside the unnamed namespace below it would not be found.
void PrintTo(const CliAudioFile& file, std::ostream* out) {
  *out << "{" << file.path << ", " << file.name << "}";
}

namespace {

using testing::TempDir;

class ResolveAudioFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"Song.MP3", "song.Mp3", "song.mp4", "song.mp3.zip", "song", "a.b.flac", ".mp3", "x.",
          "data.bin", "song.ogg", "a.wav", "caf\xE9.mp3", "song.mp\xE9", "~/t.opus", "..mp3"}) {
      dir_.file(std::string("music/") + name);
    }
    // Audio names that lead to no audio file: a folder here, and below a link to data.bin and a
    // link to nothing. The link track is the reverse, a name without extension that leads to
    // song.ogg.
    dir_.dir("music/album.mp3");
    dir_.dir("x");
    dir_.link("music/track", "song.ogg");
    dir_.link("music/link.mp3", "data.bin");
    dir_.link("music/dangling.mp3", "gone.mp3");
    ::mkfifo((dir_ / "music/pipe.mp3").c_str(), 0600);
  }

  // Joins without resolving links, so the result matches the canonical paths returned only while
  // the scratch folder's own path has no link in it.
  std::string music(std::string_view name) const { return (dir_ / "music" / name).string(); }

  TempDir dir_;
};

TEST_F(ResolveAudioFileTest, JudgesTheCanonicalFileByTypeAndExtension) {
  struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> path;  // expected canonical path; the name is its last part
  };
  // The extension follows the last dot, unless that dot is the first character: "..mp3" has it at
  // index 1 and counts as mp3, ".mp3" has it at 0 and counts as none. The NUL case gives its
  // length as 13, which is 8 + 1 + 4; read as a C string it would end at song.ogg and be accepted.
  const std::vector<Case> cases = {
      {"upper-case extension", "Song.MP3", music("Song.MP3")},
      {"mixed-case extension", "song.Mp3", music("song.Mp3")},
      {"extension after the last dot", "a.b.flac", music("a.b.flac")},
      {"two leading dots leave an extension", "..mp3", music("..mp3")},
      {"a ~ is an ordinary name", "~/t.opus", music("~/t.opus")},
      {"other extension", "song.mp4", std::nullopt},
      {"audio extension not last", "song.mp3.zip", std::nullopt},
      {"no dot", "song", std::nullopt},
      {"only a leading dot", ".mp3", std::nullopt},
      {"ending in a dot", "x.", std::nullopt},
      {"extension not UTF-8", "song.mp\xE9", std::nullopt},
      {"missing", "nothing.mp3", std::nullopt},
      {"directory with an audio name", "album.mp3", std::nullopt},
      {"named pipe", "pipe.mp3", std::nullopt},
      {"link to a file of another type", "link.mp3", std::nullopt},
      {"dangling link", "dangling.mp3", std::nullopt},
      {"link judged by its target", "track", music("song.ogg")},
      {"a file used as a directory", "song.ogg/", std::nullopt},
      {"NUL would cut the path short", std::string("song.ogg\0.txt", 13), std::nullopt},
  };
  const std::string cwd = (dir_ / "music").string();
  for (const auto& c : cases) {
    const auto resolved = resolveAudioFile(c.input, cwd);
    ASSERT_EQ(resolved.has_value(), c.path.has_value()) << c.name;
    if (!resolved) continue;
    EXPECT_EQ(resolved->path, *c.path) << c.name;
    EXPECT_EQ(resolved->name, std::filesystem::path(*c.path).filename().string()) << c.name;
  }
}

TEST_F(ResolveAudioFileTest, JoinsRelativeInputsToTheWorkingDirectory) {
  struct Case {
    const char* name;
    std::string input;
    std::string cwd;
  };
  const std::string root = dir_.path().string();
  // Where the tests are started from is not fixed, so this path is worked out at run time. The
  // cases use it whole with an empty working directory, and split into folder and file name with a
  // relative one.
  const std::string relativeToProcess =
      std::filesystem::relative(dir_ / "music/a.wav", std::filesystem::current_path()).string();
  const std::vector<Case> cases = {
      {"parent of the working directory", "../music/a.wav", root + "/x"},
      {"working directory ending in a slash", "a.wav", root + "/music/"},
      {"absolute input ignores the working directory", root + "/music/a.wav", "/nonexistent"},
      {"empty working directory: the process's own", relativeToProcess, ""},
      {"relative working directory: against the process's own",
       std::filesystem::path(relativeToProcess).filename().string(),
       std::filesystem::path(relativeToProcess).parent_path().string()},
      {"dot components", "./../music/./a.wav", root + "/x/."},
  };
  for (const auto& c : cases) {
    const auto resolved = resolveAudioFile(c.input, c.cwd);
    ASSERT_TRUE(resolved.has_value()) << c.name;
    EXPECT_EQ(resolved->path, root + "/music/a.wav") << c.name;
    EXPECT_EQ(resolved->name, "a.wav") << c.name;
  }
  EXPECT_FALSE(resolveAudioFile("music/a.wav", root + "/x")) << "no search beyond the join";
}

TEST_F(ResolveAudioFileTest, NamesThatAreNotUtf8CarryReplacementCharacters) {
  const auto resolved = resolveAudioFile("caf\xE9.mp3", (dir_ / "music").string());
  ASSERT_TRUE(resolved);
  // A lone E9 is not UTF-8 and becomes U+FFFD, the bytes EF BF BD. The file is found by its real
  // bytes, so the text returned differs from the name on disk.
  EXPECT_EQ(resolved->name, "caf\xEF\xBF\xBD.mp3");
  EXPECT_EQ(resolved->path, music("caf\xEF\xBF\xBD.mp3"));
}

TEST_F(ResolveAudioFileTest, ResolvesEveryInputInOrderWithoutMerging) {
  const std::string cwd = (dir_ / "music").string();
  EXPECT_TRUE(resolveAudioFiles({}, cwd).empty());

  const auto files = resolveAudioFiles(
      {"/usr/bin/env", "a.wav", "missing.mp3", "track", "song.ogg", "a.wav", "./a.wav", ""}, cwd);
  const CliAudioFile wav{music("a.wav"), "a.wav"};
  const CliAudioFile ogg{music("song.ogg"), "song.ogg"};
  // Five of the eight inputs remain. /usr/bin/env has no audio extension, missing.mp3 does not
  // exist and the empty input names no file; track and song.ogg give the same file twice, and
  // a.wav comes back three times.
  EXPECT_EQ(files, (std::vector<CliAudioFile>{wav, ogg, ogg, wav, wav}));
}

// A batch resolves each path's folder once and reuses it for the paths after it in the same
// folder: a path in another folder, reached another way or not there at all, is its own.
TEST_F(ResolveAudioFileTest, EachPathOfABatchIsJudgedInItsOwnFolder) {
  dir_.file("other/a.wav");
  dir_.file("other/b.mp3");
  dir_.link("linked", "music");
  dir_.link("other/song.ogg", "../music/song.ogg");
  const std::string root = dir_.path().string();
  const std::string other = (dir_ / "other").string();
  struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> path;
  };
  // The order matters: music/b.mp3 comes after other/b.mp3, so a batch still holding the folder
  // other would wrongly find it. The missing folder is asked for again after others have resolved,
  // so its failure must not turn into the last folder that worked.
  const std::vector<Case> cases = {
      {"first folder", "music/a.wav", music("a.wav")},
      {"same folder", "music/song.ogg", music("song.ogg")},
      {"another folder with a file of the same name", "other/a.wav", other + "/a.wav"},
      {"only in the other folder", "other/b.mp3", other + "/b.mp3"},
      {"back in the first folder, not in it", "music/b.mp3", std::nullopt},
      {"the folder through a link", "linked/a.wav", music("a.wav")},
      {"the folder by way of '..'", "other/../music/a.wav", music("a.wav")},
      {"a link to another folder's file", "other/song.ogg", music("song.ogg")},
      {"a missing folder", "gone/a.wav", std::nullopt},
      {"a file used as the folder", "music/a.wav/a.wav", std::nullopt},
      {"the missing folder again, now after a file", "gone/a.wav", std::nullopt},
      {"absolute, in the first folder", music("Song.MP3"), music("Song.MP3")},
      {"a folder at the root", "/", std::nullopt},
  };
  std::vector<std::string> inputs;
  std::vector<CliAudioFile> expected;
  for (const auto& c : cases) {
    inputs.push_back(c.input);
    const auto alone = resolveAudioFile(c.input, root);
    ASSERT_EQ(alone.has_value(), c.path.has_value()) << c.name;
    if (!alone) continue;
    EXPECT_EQ(alone->path, *c.path) << c.name;
    expected.push_back(*alone);
  }
  EXPECT_EQ(resolveAudioFiles(inputs, root), expected);
}

TEST(CliAudioFileJson, WritesPathBeforeName) {
  // ordered_json keeps the fields as they were inserted; plain json sorts its keys and would write
  // name first.
  const nlohmann::ordered_json one = CliAudioFile{"/m/b.mp3", "b.mp3"};
  EXPECT_EQ(one.dump(), R"({"path":"/m/b.mp3","name":"b.mp3"})");
  const nlohmann::ordered_json list = std::vector<CliAudioFile>{{"/a.wav", "a.wav"}};
  EXPECT_EQ(list.dump(), R"([{"path":"/a.wav","name":"a.wav"}])");
}

TEST(AudioExtensions, MatchIgnoringAsciiCaseOnly) {
  EXPECT_EQ(audioExtensions.front(), "mp3");
  EXPECT_EQ(audioExtensions.back(), "webm");
  for (const auto extension : audioExtensions) EXPECT_TRUE(isAudioExtension(extension));
  EXPECT_TRUE(isAudioExtension("WebM"));
  EXPECT_FALSE(isAudioExtension(""));
  EXPECT_FALSE(isAudioExtension("mp"));
  EXPECT_FALSE(isAudioExtension("mp3 "));
}

TEST(AudioMediaTypes, AreTheOnesTheDesktopEntryAnnounces) {
  std::ifstream entry(QUORL_DESKTOP_ENTRY);
  std::string line;
  std::vector<std::string> announced;
  while (std::getline(entry, line)) {
    if (line.rfind("MimeType=", 0) != 0) continue;
    std::string_view types(line);
    types.remove_prefix(9);
    // A type is taken up to its semicolon, so "a;b;" gives a and b, and text after the last
    // semicolon is not collected. emplace_back copies the type out of line, which the next getline
    // overwrites.
    for (std::size_t end; (end = types.find(';')) != std::string_view::npos;) {
      announced.emplace_back(types.substr(0, end));
      types.remove_prefix(end + 1);
    }
  }
  EXPECT_EQ(announced, std::vector<std::string>(audioMediaTypes.begin(), audioMediaTypes.end()));
}

}  // namespace
}  // namespace quorl
