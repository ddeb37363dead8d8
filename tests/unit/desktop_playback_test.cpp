/*
 * Tests how the player's state is put together for the desktop from two sources: the page's report
 * of the current track and volume, and the engine's word on what is heard. Reports are decoded
 * from JSON through the bridge's own call decoder, with good values and with one fault at a time.
 * positionAfter and statusOf then combine an engine state with elapsed time or with the page's
 * report. The object path check at the end states the form that a reported track id must have.
 */
#include "lib/desktop_playback.h"

#include "lib/bridge_commands.h"

#include <string>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

namespace quorl {
namespace {

using std::chrono::microseconds;

// What the engine tells of a track that is loaded (or failed), paused or not, at `position`.
EngineState heard(bool loaded, bool paused, double position,
                  std::optional<double> duration = std::nullopt) {
  // A state with loaded false stands for a failed track in the tables below, and an absent
  // duration for a length not known yet.
  return {.loaded = loaded, .paused = paused, .position = position, .duration = duration};
}

// A track as the page reports it before its tags are known.
ReportedTrack untagged(std::string id, std::string title, std::string path) {
  ReportedTrack track;
  track.id = std::move(id);
  track.title = std::move(title);
  track.path = std::move(path);
  return track;
}

// The report as the bridge decodes it.
Result<NowPlaying> decodeNowPlaying(Json args) {
  // Going through decodeCall checks the command's name and its arguments together. A failure is
  // passed on as it came, since std::get may be used only once the call has decoded to this
  // command.
  auto call = command::decodeCall("report_now_playing", std::move(args));
  if (!call.ok()) return call.error();
  return std::get<command::ReportNowPlaying>(call.value()).nowPlaying;
}

Json validReport() {
  return Json::parse(R"({
    "track": {"id": "/app/quorl/player/track/3", "title": "caf\u00e9.mp3",
              "path": "/music/caf\u00e9.mp3"},
    "volume": 0.3, "unknown": "ignored"})");
}

TEST(NowPlaying, DecodesEveryKey) {
  const auto decoded = decodeNowPlaying(validReport());
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  EXPECT_EQ(decoded.value(), (NowPlaying{untagged("/app/quorl/player/track/3", "caf\xc3\xa9.mp3",
                                                  "/music/caf\xc3\xa9.mp3"),
                                         0.3}));

  // What the file's tags said, when the page has it.
  auto tagged = validReport();
  // update merges these keys into the track, so its id, title and path stay as they were.
  tagged["track"].update(Json{{"artist", "Miles Davis"},
                              {"album", "Kind of Blue"},
                              {"trackNumber", 2},
                              {"cover", "/c/covers/a.jpg"}});
  const auto withTags = decodeNowPlaying(tagged);
  ASSERT_TRUE(withTags.ok()) << withTags.error().message;
  const auto& track = *withTags.value().track;
  EXPECT_EQ(std::tie(track.artist, track.album, track.trackNumber, track.cover),
            std::tuple(std::string("Miles Davis"), std::string("Kind of Blue"), 2,
                       std::string("/c/covers/a.jpg")));

  auto idle = validReport();
  // A null track is a valid way to say that nothing is current, while leaving the key out is an
  // error, as the first case of the next test shows.
  idle["track"] = nullptr;
  idle["volume"] = 1;  // an integer is a number too
  const auto nothing = decodeNowPlaying(idle);
  ASSERT_TRUE(nothing.ok()) << nothing.error().message;
  EXPECT_FALSE(nothing.value().track);
  EXPECT_EQ(nothing.value().volume, 1);
}

TEST(NowPlaying, RefusesMissingMistypedAndOutOfRangeValues) {
  struct Case {
    const char* what;
    Json::json_pointer pointer;
    Json value;
    bool remove = false;
  };
  // Each case spoils one value of an otherwise valid report, so a refusal can come from that value
  // alone. The optional tags may be absent, but when present they must have the right type: even a
  // null cover is refused.
  const Case cases[] = {
      {"track missing", Json::json_pointer("/track"), nullptr, true},
      {"track a list", Json::json_pointer("/track"), Json::array()},
      {"track id not a path", Json::json_pointer("/track/id"), "/music/a.mp3:1:x"},
      {"track id a number", Json::json_pointer("/track/id"), 3},
      {"title a number", Json::json_pointer("/track/title"), 7},
      {"path missing", Json::json_pointer("/track/path"), nullptr, true},
      {"artist a list", Json::json_pointer("/track/artist"), Json::array({"a", "b"})},
      {"album a number", Json::json_pointer("/track/album"), 1},
      {"track number negative", Json::json_pointer("/track/trackNumber"), -1},
      {"track number a fraction", Json::json_pointer("/track/trackNumber"), 1.5},
      {"cover null", Json::json_pointer("/track/cover"), nullptr},
      {"volume missing", Json::json_pointer("/volume"), nullptr, true},
      {"volume a boolean", Json::json_pointer("/volume"), true},
      {"volume above 1", Json::json_pointer("/volume"), 1.5},
      {"volume negative", Json::json_pointer("/volume"), -0.1},
  };
  for (const auto& c : cases) {
    auto report = validReport();
    if (c.remove) {
      // Removing needs the parent object: for "/track/path" that is "/track", from which "path" is
      // erased. For a key at the top, the parent is the whole report.
      report[c.pointer.parent_pointer()].erase(c.pointer.back());
    } else {
      // Assigning through a pointer also creates a key the valid report lacks, such as
      // "/track/artist".
      report[c.pointer] = c.value;
    }
    const auto decoded = decodeNowPlaying(report);
    EXPECT_FALSE(decoded.ok()) << c.what;
    if (!decoded.ok()) {
      EXPECT_FALSE(decoded.error().message.empty()) << c.what;
    }
  }
  // The arguments as a whole must be an object; these are refused before any key could be looked
  // up.
  for (const auto& notAnObject : {Json(nullptr), Json::array(), Json("playing")}) {
    EXPECT_FALSE(decodeNowPlaying(notAnObject).ok()) << notAnObject.dump();
  }
}

TEST(DesktopPlayback, CarriesThePositionForwardOnlyWhilePlaying) {
  struct Case {
    const char* what;
    EngineState engine;
    microseconds elapsed;
    std::int64_t position;
  };
  // The engine speaks in seconds and the result is in microseconds: 2.5 s and 1.5 s elapsed give
  // 4,000,000. Time is added only to a track that is loaded and not paused, and the sum stops at a
  // known duration, so 9 s + 5 s becomes 10 s; without a duration it runs on to 14 s.
  const Case cases[] = {
      {"playing", heard(true, false, 2.5, 10.0), microseconds(1'500'000), 4'000'000},
      {"paused", heard(true, true, 2.5, 10.0), microseconds(1'500'000), 2'500'000},
      {"stopped", heard(true, true, 0, 10.0), microseconds(9'000'000), 0},
      {"failed", heard(false, false, 2.5, 10.0), microseconds(1'500'000), 2'500'000},
      {"not past the end", heard(true, false, 9, 10.0), microseconds(5'000'000), 10'000'000},
      {"duration unknown", heard(true, false, 9, std::nullopt), microseconds(5'000'000),
       14'000'000},
  };
  for (const auto& c : cases) EXPECT_EQ(positionAfter(c.engine, c.elapsed), c.position) << c.what;
}

TEST(DesktopPlayback, TheEngineGivesWhatIsHeardThePageWhatIsCurrent) {
  NowPlaying page{untagged("/app/quorl/player/track/1", "a.wav", "/m/a.wav"), 0.3};
  struct Case {
    const char* what;
    EngineState engine;
    PlaybackStatus shown;
  };
  // Playing needs both loaded and not paused. Otherwise the position decides: 7.5 s shows as
  // paused and 0 as stopped, and this holds for a failed track whatever its paused flag says.
  const Case cases[] = {
      {"playing by the engine's word", heard(true, false, 7.5), PlaybackStatus::Playing},
      {"paused by the engine's word", heard(true, true, 7.5), PlaybackStatus::Paused},
      {"a failed track is not playing", heard(false, false, 7.5), PlaybackStatus::Paused},
      // A play would begin at the start: what the desktop calls stopped.
      {"paused at the start", heard(true, true, 0), PlaybackStatus::Stopped},
      {"failed at the start", heard(false, true, 0), PlaybackStatus::Stopped},
      {"playing from the start", heard(true, false, 0), PlaybackStatus::Playing},
  };
  for (const auto& c : cases) EXPECT_EQ(statusOf(page, c.engine), c.shown) << c.what;
  // Without a current entry nothing is playing, whatever the engine last said.
  page.track.reset();
  // The engine state alone would read as playing, which shows that the missing track is checked
  // first.
  EXPECT_EQ(statusOf(page, heard(true, false, 3)), PlaybackStatus::Stopped);
}

TEST(DesktopPlayback, ObjectPaths) {
  // The rules are those of D-Bus object paths: a lone slash, or elements of ASCII letters, digits
  // and underscores, each after one slash and with none at the end.
  for (const char* valid : {"/", "/a", "/app/quorl/player/track/12", "/A_b/9"}) {
    EXPECT_TRUE(isObjectPath(valid)) << valid;
  }
  for (const char* invalid : {"", "a", "/a/", "//a", "/a//b", "/a-b", "/caf\xc3\xa9", "/a b"}) {
    EXPECT_FALSE(isObjectPath(invalid)) << invalid;
  }
}

}  // namespace
}  // namespace quorl
