/*
 * Checks how a playback report travels from the page's JSON to what the desktop is shown. The
 * first tests send JSON through the bridge's own command decoder and look at the decoded report or
 * the refusal. Later ones build reports directly and check the two steps that follow: carrying the
 * position forward by elapsed time, and replacing status, position and the seeked flag with the
 * engine's. The decoding tests start from the same valid report and alter a fresh copy of it, so a
 * result can be traced to the altered value.
 */
#include "lib/playback_report.h"

#include "lib/bridge_commands.h"

#include <string>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

namespace quorl {
namespace {

using std::chrono::microseconds;

// A track as the page reports it before its tags are known.
ReportedTrack untagged(std::string id, std::string title, std::string path, double duration) {
  ReportedTrack track;
  track.id = std::move(id);
  track.title = std::move(title);
  track.path = std::move(path);
  track.duration = duration;
  return track;
}

// The report as the bridge decodes it.
Result<PlaybackReport> decodePlaybackReport(Json args) {
  // Going through decodeCall tests the command's name and argument checks along with the report
  // itself. A failed call must return before std::get, since a failed result holds no command to
  // take the report from.
  auto call = command::decodeCall("report_playback_state", std::move(args));
  if (!call.ok()) return call.error();
  return std::get<command::ReportPlaybackState>(call.value()).report;
}

Json validReport() {
  return Json::parse(R"({
    "status": "playing",
    "track": {"id": "/app/quorl/player/track/3", "title": "caf\u00e9.mp3",
              "path": "/music/caf\u00e9.mp3", "duration": 90.5},
    "position": 12.25, "volume": 0.3, "seeked": true, "unknown": "ignored"})");
}

TEST(PlaybackReport, DecodesEveryKey) {
  const auto decoded = decodePlaybackReport(validReport());
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  EXPECT_EQ(decoded.value(),
            (PlaybackReport{PlaybackStatus::Playing,
                            untagged("/app/quorl/player/track/3", "caf\xc3\xa9.mp3",
                                     "/music/caf\xc3\xa9.mp3", 90.5),
                            12.25, 0.3, true}));

  // What the file's tags said, when the page has it.
  auto tagged = validReport();
  // update merges these keys into the track object, so the id, title, path and duration from
  // validReport stay as they were.
  tagged["track"].update(Json{{"artist", "Miles Davis"},
                              {"album", "Kind of Blue"},
                              {"trackNumber", 2},
                              {"cover", "/c/covers/a.jpg"}});
  const auto withTags = decodePlaybackReport(tagged);
  ASSERT_TRUE(withTags.ok()) << withTags.error().message;
  const auto& track = *withTags.value().track;
  EXPECT_EQ(std::tie(track.artist, track.album, track.trackNumber, track.cover),
            std::tuple(std::string("Miles Davis"), std::string("Kind of Blue"), 2,
                       std::string("/c/covers/a.jpg")));

  auto idle = validReport();
  idle["status"] = "stopped";
  // A null track is the valid way to say that there is none; leaving the key out is refused, as
  // the next test shows.
  idle["track"] = nullptr;
  idle["position"] = 0;  // an integer is a number too
  idle["volume"] = 1;
  const auto stopped = decodePlaybackReport(idle);
  ASSERT_TRUE(stopped.ok()) << stopped.error().message;
  EXPECT_EQ(stopped.value().status, PlaybackStatus::Stopped);
  EXPECT_FALSE(stopped.value().track);
}

TEST(PlaybackReport, RefusesMissingMistypedAndOutOfRangeValues) {
  struct Case {
    const char* what;
    Json::json_pointer pointer;
    Json value;
    bool remove = false;
  };
  // Each row spoils one value of a report that is otherwise valid. Some limits show only by
  // comparison: a volume of 1 is accepted above but 1.5 is not, and a missing cover is fine while
  // a null one is refused. The refused track id begins with a slash, but its dots and colons are
  // not allowed in an object path.
  const Case cases[] = {
      {"status missing", Json::json_pointer("/status"), nullptr, true},
      {"status unknown", Json::json_pointer("/status"), "rewinding"},
      {"status not text", Json::json_pointer("/status"), 1},
      {"track missing", Json::json_pointer("/track"), nullptr, true},
      {"track a list", Json::json_pointer("/track"), Json::array()},
      {"track id not a path", Json::json_pointer("/track/id"), "/music/a.mp3:1:x"},
      {"track id a number", Json::json_pointer("/track/id"), 3},
      {"title a number", Json::json_pointer("/track/title"), 7},
      {"path missing", Json::json_pointer("/track/path"), nullptr, true},
      {"duration negative", Json::json_pointer("/track/duration"), -1},
      {"duration text", Json::json_pointer("/track/duration"), "90"},
      {"artist a list", Json::json_pointer("/track/artist"), Json::array({"a", "b"})},
      {"album a number", Json::json_pointer("/track/album"), 1},
      {"track number negative", Json::json_pointer("/track/trackNumber"), -1},
      {"track number a fraction", Json::json_pointer("/track/trackNumber"), 1.5},
      {"cover null", Json::json_pointer("/track/cover"), nullptr},
      {"position a boolean", Json::json_pointer("/position"), true},
      {"position beyond any track", Json::json_pointer("/position"), 1e300},
      {"volume above 1", Json::json_pointer("/volume"), 1.5},
      {"volume negative", Json::json_pointer("/volume"), -0.1},
      {"seeked a number", Json::json_pointer("/seeked"), 1},
  };
  for (const auto& c : cases) {
    auto report = validReport();
    if (c.remove) {
      // A JSON pointer can't erase what it points to, so the key is erased from its parent: for
      // /track/path that is "path" from the track object, and for /status it is "status" from the
      // root.
      report[c.pointer.parent_pointer()].erase(c.pointer.back());
    } else {
      // Assigning through the pointer also creates a key that is absent, which the artist, album,
      // trackNumber and cover rows rely on because validReport has none of them.
      report[c.pointer] = c.value;
    }
    const auto decoded = decodePlaybackReport(report);
    EXPECT_FALSE(decoded.ok()) << c.what;
    if (!decoded.ok()) {
      EXPECT_FALSE(decoded.error().message.empty()) << c.what;
    }
  }
  for (const auto& notAnObject : {Json(nullptr), Json::array(), Json("playing")}) {
    EXPECT_FALSE(decodePlaybackReport(notAnObject).ok()) << notAnObject.dump();
  }
}

TEST(PlaybackReport, CarriesThePositionForwardOnlyWhilePlaying) {
  const ReportedTrack track = untagged("/t/1", "t", "", 10);
  struct Case {
    const char* what;
    PlaybackReport report;
    microseconds elapsed;
    std::int64_t position;
  };
  // Reports hold seconds, while elapsed times and results are in microseconds: 2.5 s plus
  // 1,500,000 gives 4,000,000. At 9 s plus 5 s the sum of 14 s is held to the track's 10 s, but a
  // duration of 0 means that the length is unknown, so there the full 14,000,000 stands.
  const Case cases[] = {
      {"playing",
       {PlaybackStatus::Playing, track, 2.5, 1, false},
       microseconds(1'500'000),
       4'000'000},
      {"paused",
       {PlaybackStatus::Paused, track, 2.5, 1, false},
       microseconds(1'500'000),
       2'500'000},
      {"stopped", {PlaybackStatus::Stopped, track, 0, 1, false}, microseconds(9'000'000), 0},
      {"not past the end",
       {PlaybackStatus::Playing, track, 9, 1, false},
       microseconds(5'000'000),
       10'000'000},
      {"duration unknown",
       {PlaybackStatus::Playing, untagged("/t/1", "t", "", 0), 9, 1, false},
       microseconds(5'000'000),
       14'000'000},
  };
  for (const auto& c : cases) EXPECT_EQ(positionAfter(c.report, c.elapsed), c.position) << c.what;
}

TEST(PlaybackReport, TheEngineGivesWhatIsHeardTheDesktop) {
  PlaybackReport page;
  page.track = untagged("/app/quorl/player/track/1", "a.wav", "/m/a.wav", 40);
  page.volume = 0.3;
  struct Case {
    const char* what;
    PlaybackStatus pageSays;
    EngineState engine;
    PlaybackStatus shown;
  };
  // The page sets no position, so the 7.5 expected in every row can come only from the engine. In
  // the failed row neither of the engine's first two flags is set, and the result must still be
  // Paused although the page says Playing. A stopped page wins over whatever the engine says.
  const Case cases[] = {
      {"playing by the engine's word",
       PlaybackStatus::Paused,
       {true, false, 7.5, true},
       PlaybackStatus::Playing},
      {"paused by the engine's word",
       PlaybackStatus::Playing,
       {true, true, 7.5, false},
       PlaybackStatus::Paused},
      {"a failed track is not playing",
       PlaybackStatus::Playing,
       {false, false, 7.5, false},
       PlaybackStatus::Paused},
      {"stopped stays the page's word",
       PlaybackStatus::Stopped,
       {true, true, 7.5, false},
       PlaybackStatus::Stopped},
  };
  for (const auto& c : cases) {
    page.status = c.pageSays;
    const auto shown = withEngineState(page, c.engine);
    EXPECT_EQ(shown.status, c.shown) << c.what;
    EXPECT_EQ(shown.position, 7.5) << c.what;
    EXPECT_EQ(shown.seeked, c.engine.seeked) << c.what;
    EXPECT_EQ(shown.track, page.track) << c.what;
    EXPECT_EQ(shown.volume, 0.3) << c.what;
  }
  // Without a track there is nothing the engine could add.
  const PlaybackReport none;
  // The engine state here differs from the empty report in position and seeked flag, so equality
  // proves that neither is copied when there is no track.
  EXPECT_EQ(withEngineState(none, {true, false, 3, true}), none);
}

TEST(PlaybackReport, ObjectPaths) {
  // These follow the D-Bus rules for object paths: a lone slash, or elements of ASCII letters,
  // digits and underscores, each led by one slash. An empty element, a trailing slash, a hyphen, a
  // space or an accented letter makes the path invalid.
  for (const char* valid : {"/", "/a", "/app/quorl/player/track/12", "/A_b/9"}) {
    EXPECT_TRUE(isObjectPath(valid)) << valid;
  }
  for (const char* invalid : {"", "a", "/a/", "//a", "/a//b", "/a-b", "/caf\xc3\xa9", "/a b"}) {
    EXPECT_FALSE(isObjectPath(invalid)) << invalid;
  }
}

}  // namespace
}  // namespace quorl
