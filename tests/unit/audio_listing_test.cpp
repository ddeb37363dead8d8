/*
 * Checks how folders, playlists and named files become one list of audio files. The fixture's list
 * function calls listAudioFiles with three hooks: one says whether a path is in scope, one gives
 * disc and track numbers, and one receives the files in parts as they are found. The paths, the
 * sizes of the parts and the final tally end up in Found, which the tests compare. The scratch
 * folder's music folder is the scope, and places_ must be filled before list is called.
 */
#include "lib/audio_listing.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/playlists.h"
#include "temp_dir.h"

namespace quorl {
namespace {

using testing::TempDir;

struct Found {
  std::vector<std::string> paths;  // relative to the scratch folder
  std::vector<std::size_t> parts;  // how many files each call of `found` brought
  ListingTally tally;
};

class AudioListingTest : public ::testing::Test {
 protected:
  // The scope is the scratch folder's "music", as the player's roots would be.
  Found list(const std::vector<std::string>& inputs, bool picked = false,
             std::size_t maxFiles = kListingFileLimit) {
    Found found;
    const auto root = dir_.path().string() + "/";
    ListingHooks hooks;
    // The slash added to path lets the folder music itself match and keeps out a neighbour such as
    // musical, which merely begins the same.
    hooks.inScope = [&](const std::string& path) {
      return (path + "/").starts_with(root + "music/");
    };
    // Answers in the order asked, one entry for one path, with an empty one where places_ has no
    // numbers, since position is all that ties an answer to its path.
    hooks.trackPlaces = [&](const std::vector<std::string>& paths) {
      std::vector<std::optional<TrackPlace>> places;
      for (const auto& path : paths) {
        const auto place = places_.find(path.substr(root.size()));
        places.push_back(place == places_.end() ? std::nullopt
                                                : std::optional<TrackPlace>(place->second));
      }
      return places;
    };
    hooks.found = [&](std::vector<CliAudioFile> files) {
      EXPECT_FALSE(files.empty());
      found.parts.push_back(files.size());
      for (const auto& file : files) {
        EXPECT_EQ(file.path.substr(file.path.rfind('/') + 1), file.name);
        found.paths.push_back(file.path.substr(root.size()));
      }
    };
    // The hooks hold references to this call's variables, so they may be used only until
    // listAudioFiles returns.
    found.tally = listAudioFiles(inputs, dir_.path().string(), picked, hooks, maxFiles);
    return found;
  }

  // A playlist of the fixtures, its absolute paths made to point into the scratch folder.
  void fixture(const std::string& name, const std::string& into) {
    std::ifstream in(std::string(QUORL_PLAYLIST_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    // A fixture that cannot be opened reads as empty, so this catches a wrong path as well. ASSERT
    // leaves only this helper; the test that called it goes on.
    ASSERT_FALSE(text.empty()) << name;
    const std::string music = (dir_ / "music").string();
    for (auto at = text.find("@MUSIC@"); at != std::string::npos; at = text.find("@MUSIC@")) {
      text.replace(at, 7, music);
    }
    dir_.file(into, text);
  }

  TempDir dir_;
  std::map<std::string, TrackPlace> places_;
};

TEST_F(AudioListingTest, WalksAFolderInNaturalOrderSkippingHiddenNamesAndLoops) {
  for (const char* name :
       {"music/Album/10 c.mp3", "music/Album/2 b.mp3", "music/Album/1 a.flac",
        "music/Album/cover.jpg", "music/Album/.hidden.mp3", "music/Album/listed.m3u",
        "music/Album/CD 2/1 x.mp3", "music/Album/.secret/y.mp3", "music/Album/album.MP3/inside.ogg",
        "music/top.wav", "outside/z.mp3"}) {
    dir_.file(name);
  }
  dir_.link("music/Album/loop", "..");
  dir_.link("music/Album/out", "../../outside");
  dir_.link("music/Album/linked.mp3", "../../outside/z.mp3");
  dir_.link("music/Album/0 alias.mp3", "2 b.mp3");

  const auto found = list({"music"});
  // A folder's own files come before its subfolders, so top.wav leads. Numbers compare by value, 2
  // before 10, and case is ignored: in byte order "CD 2" would precede "album.MP3". The alias
  // sorts by its own name but is listed as its target. The link loop leads back to music and adds
  // neither files nor a skip.
  EXPECT_EQ(found.paths, (std::vector<std::string>{
                             "music/top.wav",
                             "music/Album/2 b.mp3",  // through "0 alias.mp3", a link inside
                             "music/Album/1 a.flac",
                             "music/Album/2 b.mp3",
                             "music/Album/10 c.mp3",
                             "music/Album/album.MP3/inside.ogg",
                             "music/Album/CD 2/1 x.mp3",
                         }));
  EXPECT_EQ(found.tally.skipped, 2u);  // the links out
  EXPECT_FALSE(found.tally.capped);
  EXPECT_TRUE(found.tally.problems.empty());
}

TEST_F(AudioListingTest, AnAlbumGoesByDiscAndTrackWhenEveryFileHasOne) {
  for (const char* name :
       {"music/A/a.mp3", "music/A/b.mp3", "music/A/c.mp3", "music/B/a.mp3", "music/B/b.mp3"}) {
    dir_.file(name);
  }
  // The values are disc, then track, and the disc is compared first: c is {0, 1}, b is {1, 2}, a
  // is {2, 1}. By track alone a would come before b.
  places_ = {{"music/A/a.mp3", {2, 1}},
             {"music/A/b.mp3", {1, 2}},
             {"music/A/c.mp3", {0, 1}},
             // One file without a number: the names' order stands.
             {"music/B/b.mp3", {0, 1}}};
  EXPECT_EQ(list({"music"}).paths,
            (std::vector<std::string>{"music/A/c.mp3", "music/A/b.mp3", "music/A/a.mp3",
                                      "music/B/a.mp3", "music/B/b.mp3"}));
}

TEST_F(AudioListingTest, StopsAtTheCapAndSaysSo) {
  for (const char* name : {"music/1.mp3", "music/2.mp3", "music/3.mp3", "music/sub/4.mp3"}) {
    dir_.file(name);
  }
  auto found = list({"music"}, false, 2);
  EXPECT_EQ(found.paths, (std::vector<std::string>{"music/1.mp3", "music/2.mp3"}));
  EXPECT_TRUE(found.tally.capped);

  // Exactly the cap leaves nothing out.
  found = list({"music/sub", "music/1.mp3"}, false, 2);
  EXPECT_EQ(found.paths, (std::vector<std::string>{"music/sub/4.mp3", "music/1.mp3"}));
  EXPECT_FALSE(found.tally.capped);
}

TEST_F(AudioListingTest, FilesNamedOneByOneGoInPartsThatDoubleAndKeepTheirPlace) {
  std::vector<std::string> inputs;
  for (int i = 1; i <= 12; ++i) {
    inputs.push_back("music/" + std::to_string(i) + ".mp3");
    dir_.file(inputs.back());
  }
  dir_.file("music/sub/a.mp3");
  dir_.file("music/sub/b.mp3");
  dir_.file("music/last.mp3");
  auto expected = inputs;
  inputs.insert(inputs.end(), {"music/sub", "music/last.mp3"});
  expected.insert(expected.end(), {"music/sub/a.mp3", "music/sub/b.mp3", "music/last.mp3"});

  const auto found = list(inputs);
  EXPECT_EQ(found.paths, expected);
  // The first file alone; those held when the folder comes go before it; the last at the end.
  EXPECT_EQ(found.parts, (std::vector<std::size_t>{1, 2, 4, 5, 2, 1}));

  // The cap counts the files held back too.
  const std::vector<std::string> seven(inputs.begin(), inputs.begin() + 7);
  // Three files go out in parts of 1 and 2, and the fourth and fifth are still held when the cap
  // of 5 is reached. Counting only what was sent would let more through.
  auto capped = list(seven, false, 5);
  EXPECT_EQ(capped.paths, std::vector<std::string>(seven.begin(), seven.begin() + 5));
  EXPECT_TRUE(capped.tally.capped);
  capped = list(std::vector<std::string>(seven.begin(), seven.begin() + 5), false, 5);
  EXPECT_EQ(capped.paths.size(), 5u);
  EXPECT_FALSE(capped.tally.capped);
}

TEST_F(AudioListingTest, AFolderOutsideTheScopeCountsOnlyWhenChosen) {
  dir_.file("outside/a.mp3");
  dir_.file("outside/.b.mp3");
  auto named = list({"outside"});
  EXPECT_TRUE(named.paths.empty());
  EXPECT_EQ(named.tally.skipped, 1u);

  // Choosing the folder lifts the scope but not the rule on hidden names: .b.mp3 stays out.
  EXPECT_EQ(list({"outside"}, true).paths, (std::vector<std::string>{"outside/a.mp3"}));
}

TEST_F(AudioListingTest, NamedFilesPassAsResolvedAndTheRestIsQuiet) {
  dir_.file("outside/a.mp3");
  dir_.file("music/notes.txt");
  const auto found = list({"outside/a.mp3", "missing.mp3", "music/notes.txt", "", "music"});
  EXPECT_EQ(found.paths, (std::vector<std::string>{"outside/a.mp3"}));
  // Four inputs give no file, yet none counts as skipped: a missing file, a text file, an empty
  // string and a folder without audio. The scope is not applied to a file named outright, so
  // outside/a.mp3 passes.
  EXPECT_EQ(found.tally.skipped, 0u);
}

TEST_F(AudioListingTest, ReadsPlaylistsAsOtherPlayersWriteThem) {
  for (const char* name :
       {"music/Artist/Album/01 Intro.mp3", "music/Artist/Album/02 Caf\xC3\xA9.flac",
        "music/Artist/Album/10 Outro.ogg", "music/Artist/Album/cover.jpg"}) {
    dir_.file(name);
  }
  struct Case {
    const char* fixture;
    std::vector<std::string> paths;
    std::size_t skipped;
  };
  const std::string intro = "music/Artist/Album/01 Intro.mp3";
  const std::string cafe = "music/Artist/Album/02 Caf\xC3\xA9.flac";
  const std::string outro = "music/Artist/Album/10 Outro.ogg";
  // The order is the playlist's, not that of the names: bom.m3u8 gives "10 Outro" before "01
  // Intro".
  const std::vector<Case> cases = {
      {"latin1-crlf.m3u", {intro, cafe}, 2},  // a stream and a missing file
      {"bom.m3u8", {outro, intro}, 1},        // a picture
      {"crlf.pls", {outro, intro}, 1},        // a stream
      {"tracks.xspf", {cafe, intro}, 1},      // a network address
  };
  for (const auto& [name, paths, skipped] : cases) {
    fixture(name, std::string("music/") + name);
    const auto found = list({std::string("music/") + name});
    EXPECT_EQ(found.paths, paths) << name;
    EXPECT_EQ(found.tally.skipped, skipped) << name;
    EXPECT_TRUE(found.tally.problems.empty()) << name;
  }
}

TEST_F(AudioListingTest, PlaylistsNameOnePlaylistDeepAndOnlyTheScope) {
  dir_.file("music/a.mp3");
  dir_.file("music/b.mp3");
  dir_.file("outside/c.mp3");
  dir_.file("music/outer.m3u8", "a.mp3\ninner.m3u8\n../outside/c.mp3\nSub\n");
  dir_.file("music/inner.m3u8", "b.mp3\ninnermost.m3u8\n");
  dir_.file("music/innermost.m3u8", "a.mp3\n");
  dir_.dir("music/Sub");
  // outer.m3u8 yields a.mp3 and, through inner.m3u8, b.mp3. innermost.m3u8 is one level too deep;
  // were it read, a.mp3 would be listed a second time.
  const auto found = list({"music/outer.m3u8"});
  EXPECT_EQ(found.paths, (std::vector<std::string>{"music/a.mp3", "music/b.mp3"}));
  // The playlist two deep, the file outside, the folder.
  EXPECT_EQ(found.tally.skipped, 3u);

  // Chosen by the user, the playlist's own folder is in the scope.
  dir_.file("outside/list.m3u", "c.mp3\n");
  EXPECT_EQ(list({"outside/list.m3u"}, true).paths, (std::vector<std::string>{"outside/c.mp3"}));
  EXPECT_TRUE(list({"outside/list.m3u"}).paths.empty());
}

TEST_F(AudioListingTest, ABadPlaylistIsOneProblemAndAddsNothing) {
  dir_.file("music/a.mp3");
  dir_.file("music/latin.m3u8", "caf\xE9.mp3\n");
  // Nothing but # characters, which make a single comment line, so the size is the one thing wrong
  // with it.
  dir_.file("music/huge.m3u", std::string(kPlaylistByteLimit + 10, '#'));
  dir_.file("music/broken.xspf", "<playlist><trackList>");
  const auto found = list({"music/latin.m3u8", "music/huge.m3u", "music/broken.xspf"});
  EXPECT_TRUE(found.paths.empty());
  EXPECT_EQ(found.tally.problems,
            (std::vector<std::string>{"latin.m3u8: it is not UTF-8 text.",
                                      "huge.m3u: it is larger than 4 MB.",
                                      "broken.xspf: it is not a well-formed XSPF playlist."}));
}

}  // namespace
}  // namespace quorl
