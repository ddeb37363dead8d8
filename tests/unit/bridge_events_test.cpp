/*
 * Checks events on their way from the host to the page, once as data and once as types.
 * `pageEvent` turns an event record into a name and a JSON payload, and the first test compares
 * the pair with the exact text expected. The second takes the type descriptions of those payloads,
 * writes them as TypeScript and looks for the same text in the generated module. A changed event
 * field therefore has to be followed in both tables.
 */
#include "lib/bridge_events.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quorl::event {
namespace {

// What the page receives of each event, key for key: an absent optional is left out, an unknown
// duration is null, a control carries its tag, a spread record's keys sit in the payload itself.
TEST(BridgeEvents, EachEventReachesThePageAsItsTableSays) {
  // Each record is filled by position, so reordering its fields shifts the values here, and
  // neighbours of the same type, such as the flags of `Media`, would swap without a compile error.
  const std::vector<std::pair<Event, const char*>> cases = {
      {Media{"timeupdate", 3, false, false, false, true, 1.5, std::nullopt, std::nullopt},
       R"(["media",{"type":"timeupdate","serial":3,"paused":false,"stalled":false,"ended":false,)"
       R"("seeking":true,"currentTime":1.5,"duration":null}])"},
      {Media{"waiting", 2, false, true, false, false, 7.0, 60.0, std::nullopt},
       R"(["media",{"type":"waiting","serial":2,"paused":false,"stalled":true,"ended":false,)"
       R"("seeking":false,"currentTime":7.0,"duration":60.0}])"},
      {Media{"error", 1, true, false, false, false, 0, 60.0, "cannot play the file: x"},
       R"(["media",{"type":"error","serial":1,"paused":true,"stalled":false,"ended":false,)"
       R"("seeking":false,"currentTime":0.0,"duration":60.0,"error":"cannot play the file: x"}])"},
      {FileDrag{true}, R"(["file-drag",{"over":true}])"},
      {DroppedFiles{{{"/m/a.wav", "audio/x-wav"}}},
       R"(["dropped-files",{"files":[{"path":"/m/a.wav","type":"audio/x-wav"}]}])"},
      {DroppedFiles{}, R"(["dropped-files",{"files":[]}])"},
      {MediaControl{PlainControl{PlainControlType::Previous}},
       R"(["media-control",{"type":"previous"}])"},
      {MediaControl{SkipControl{-5}}, R"(["media-control",{"type":"skip","seconds":-5.0}])"},
      {MediaControl{SeekControl{"/t/1", 30}},
       R"(["media-control",{"type":"seek","trackId":"/t/1","seconds":30.0}])"},
      {MediaControl{VolumeControl{0.5}}, R"(["media-control",{"type":"volume","value":0.5}])"},
      {MediaControl{OpenControl{{"/m/b.ogg", "/m/a.mp3"}}},
       R"(["media-control",{"type":"open","paths":["/m/b.ogg","/m/a.mp3"]}])"},
      {LaunchRequest{{{"a.mp3"}, "/m"}}, R"(["cli-request",{"args":["a.mp3"],"cwd":"/m"}])"},
      {ListedFiles{2, {{"/m/a.wav", "a.wav"}}, true, 3, true, {"x.m3u: it is not UTF-8 text."}},
       R"(["listed-files",{"listing":2,"files":[{"path":"/m/a.wav","name":"a.wav"}],"done":true,)"
       R"("skipped":3,"capped":true,"problems":["x.m3u: it is not UTF-8 text."]}])"},
      {MenuCommand{MenuCommandType::SavePlaylist},
       R"(["menu-command",{"command":"save-playlist"}])"},
  };
  for (const auto& [event, expected] : cases) {
    const auto [name, payload] = pageEvent(event);
    // Comparing the dumped text also fixes what a comparison of JSON values might miss: the order
    // of the keys, with `type` first rather than sorted, and the form of the numbers, as a time of
    // 0 held in a double is written `0.0`.
    EXPECT_EQ(Json::array({name, payload}).dump(), expected);
  }
}

TEST(BridgeEvents, ThePagesTypesAndChecksComeFromTheSameTable) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"media",
       "{ type: string; serial: number; paused: boolean; stalled: boolean; ended: boolean; "
       "seeking: boolean; currentTime: number; duration: number | null; error?: string | null }"},
      {"file-drag", "{ over: boolean }"},
      {"dropped-files", "{ files: readonly { path: string; type: string }[] }"},
      {"media-control",
       R"({ type: "toggle" | "play" | "pause" | "stop" | "next" | "previous" } | )"
       R"({ type: "skip"; seconds: number } | { type: "seek"; trackId: string; seconds: number } )"
       R"(| { type: "volume"; value: number } | { type: "open"; paths: readonly string[] })"},
      {"cli-request", "{ args: readonly string[]; cwd: string }"},
      {"listed-files",
       "{ listing: number; files: readonly { path: string; name: string }[]; done: boolean; "
       "skipped: number; capped: boolean; problems: readonly string[] }"},
      {"menu-command", R"({ command: "open-files" | "open-folder" | "save-playlist" })"},
  };
  const auto events = pageEventTypes();
  // The loop below indexes both lists with one counter, so a difference in length has to end the
  // test first. It also means that a new event must be added to `expected`, at its place in the
  // order.
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].name, expected[i].first);
    EXPECT_EQ(typeScript(events[i].payload), expected[i].second) << events[i].name;
  }
  const auto module = typeScriptEventModule(events);
  for (const auto& [name, type] : expected) {
    // A hyphen is not allowed in a bare TypeScript key, so `file-drag` is looked for as
    // `"file-drag"`, while `media` stands without quotes.
    const auto key = name.find('-') == std::string::npos ? name : "\"" + name + "\"";
    // The search includes the indent, the closing semicolon and the line break, so a type that
    // merely starts with the expected text does not match.
    EXPECT_NE(module.find("  " + key + ": " + type + ";\n"), std::string::npos) << name;
    // Each event also needs a type guard in the module. Here the name is an index into
    // `EventTable`, and so is quoted even for `media`.
    EXPECT_NE(module.find("value is EventTable[\"" + name + "\"]"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace quorl::event
