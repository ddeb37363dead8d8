#include "lib/bridge_commands.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorl::command {
namespace {

Result<Call> decode(std::string_view name, const char* args) {
  return decodeCall(name, Json::parse(args));
}

TEST(DecodeCall, DecodesEachCommandIntoItsRecord) {
  auto resolve = decode("resolve_audio_files", R"({"paths": ["a.wav", "b.mp3"], "cwd": "/m"})");
  ASSERT_TRUE(resolve.ok()) << resolve.error().message;
  const auto& files = std::get<ResolveAudioFiles>(resolve.value());
  EXPECT_EQ(files.paths, (std::vector<std::string>{"a.wav", "b.mp3"}));
  EXPECT_EQ(files.cwd, "/m");

  auto decodeFile = decode("decode_audio_file", R"({"path": "/m/a.wav", "sampleRate": 48000.0})");
  ASSERT_TRUE(decodeFile.ok()) << decodeFile.error().message;
  EXPECT_EQ(std::get<DecodeAudioFile>(decodeFile.value()).sampleRate, 48000);
  EXPECT_EQ(std::get<DecodeAudioFile>(decodeFile.value()).source.path, "/m/a.wav");
  // An upload is named by its id; without a rate the file's own is meant.
  auto decodeUpload = decode("decode_audio_file", R"({"upload": 3})");
  ASSERT_TRUE(decodeUpload.ok()) << decodeUpload.error().message;
  EXPECT_EQ(std::get<DecodeAudioFile>(decodeUpload.value()).source.upload, 3);
  EXPECT_EQ(std::get<DecodeAudioFile>(decodeUpload.value()).sampleRate, std::nullopt);

  auto open =
      decode("dialog|open",
             R"({"multiple": true, "filters": [{"name": "Audio", "extensions": ["mp3"]}]})");
  ASSERT_TRUE(open.ok()) << open.error().message;
  const auto& dialog = std::get<OpenFiles>(open.value());
  EXPECT_TRUE(dialog.multiple);
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].extensions, std::vector<std::string>{"mp3"});

  auto load = decode("store|load", R"({"path": "p.json", "options": {"defaults": {"v": [1]}}})");
  ASSERT_TRUE(load.ok()) << load.error().message;
  EXPECT_EQ(std::get<LoadStore>(load.value()).defaults, Json::parse(R"({"v": [1]})"));
  EXPECT_FALSE(std::get<LoadStore>(load.value()).autoSave);

  auto set = decode("store|set", R"({"rid": 2, "key": "k", "value": {"deep": [null]}})");
  ASSERT_TRUE(set.ok()) << set.error().message;
  EXPECT_EQ(std::get<SetStoreValue>(set.value()).rid, 2);
  EXPECT_EQ(std::get<SetStoreValue>(set.value()).value, Json::parse(R"({"deep": [null]})"));

  // A stray slider value is clamped, not refused.
  auto loud = decode("media|volume", R"({"volume": 1.0000001})");
  ASSERT_TRUE(loud.ok()) << loud.error().message;
  EXPECT_EQ(std::get<SetMediaVolume>(loud.value()).volume, 1.0);
  auto upload = decode("media|load", R"({"upload": 3, "serial": 9})");
  ASSERT_TRUE(upload.ok()) << upload.error().message;
  EXPECT_EQ(std::get<LoadMedia>(upload.value()).source.upload, 3);

  auto release = decode("upload|release", R"({"upload": 4})");
  ASSERT_TRUE(release.ok()) << release.error().message;
  EXPECT_EQ(std::get<ReleaseUpload>(release.value()).upload, 4);

  // Keys the record does not know are ignored, as the page may send more than is read.
  EXPECT_TRUE(decode("get_initial_cli_request", R"({"extra": 1})").ok());
}

TEST(DecodeCall, RefusesWhatDoesNotFitTheRecord) {
  struct Case {
    const char* what;
    const char* name;
    const char* args;
  };
  const std::vector<Case> refused = {
      {"a name not in the table", "fs|read_text_file", R"({"path": "/etc/passwd"})"},
      {"a near miss of a name", "Store|get", R"({"rid": 1, "key": "k"})"},
      {"arguments not an object", "store|save", "[1]"},
      {"a missing key", "store|get", R"({"rid": 1})"},
      {"a rid as text", "store|get", R"({"rid": "1", "key": "k"})"},
      {"a fractional rid", "store|save", R"({"rid": 1.5})"},
      {"a rid that would wrap to 1", "store|save", R"({"rid": 4294967297})"},
      {"a negative rid", "store|save", R"({"rid": -1})"},
      {"a rid past any int", "store|save", R"({"rid": 1e300})"},
      {"a key that is not text", "store|set", R"({"rid": 1, "key": 5, "value": 1})"},
      {"no value", "store|set", R"({"rid": 1, "key": "k"})"},
      {"options not an object", "store|load", R"({"path": "p.json", "options": 1})"},
      {"autoSave not a boolean", "store|load", R"({"path": "p", "options": {"autoSave": 1}})"},
      {"defaults not an object", "store|load", R"({"path": "p", "options": {"defaults": []}})"},
      {"a path that is not text", "resolve_audio_files", R"({"paths": ["a", 3], "cwd": "/"})"},
      {"paths not a list", "resolve_audio_files", R"({"paths": "a.wav", "cwd": "/"})"},
      {"a relative path to decode", "decode_audio_file",
       R"({"path": "a.wav", "sampleRate": 8000})"},
      {"a fractional sample rate", "decode_audio_file", R"({"path": "/a", "sampleRate": 44100.5})"},
      {"a sample rate out of range", "decode_audio_file", R"({"path": "/a", "sampleRate": 100})"},
      {"a source both path and upload", "media|load",
       R"({"path": "/a.wav", "upload": 1, "serial": 1})"},
      {"a source neither path nor upload", "media|load", R"({"serial": 1})"},
      {"an upload id as text", "media|load", R"({"upload": "1", "serial": 1})"},
      {"a load without its serial", "media|load", R"({"path": "/a.wav"})"},
      {"a negative seek", "media|seek", R"({"seconds": -1})"},
      {"a seek to no number", "media|seek", R"({"seconds": "10"})"},
      {"a volume that is text", "media|volume", R"({"volume": "0.5"})"},
      {"visibility as a number", "media|frames", R"({"visible": 1})"},
      {"a decode of both a path and an upload", "decode_audio_file",
       R"({"path": "/a.wav", "upload": 1})"},
      {"a decode of neither a path nor an upload", "decode_audio_file", R"({"sampleRate": 8000})"},
      {"a release without its upload", "upload|release", "{}"},
      {"an upload id that is text", "upload|release", R"({"upload": "4"})"},
      {"a fractional upload id", "upload|release", R"({"upload": 4.5})"},
      {"a filter without extensions", "dialog|open", R"({"filters": [{"name": "Audio"}]})"},
      {"a filter that is text", "dialog|open", R"({"filters": ["*.mp3"]})"},
      {"multiple as text", "dialog|open", R"({"multiple": "yes"})"},
  };
  for (const auto& c : refused) {
    const auto call = decode(c.name, c.args);
    ASSERT_FALSE(call.ok()) << c.what;
    EXPECT_FALSE(call.error().message.empty()) << c.what;
  }
}

TEST(PageCommands, AreTheTableAndNothingElse) {
  for (const auto name : pageCommands) EXPECT_TRUE(pageMayCall(name)) << name;
  EXPECT_EQ(pageCommands.size(), std::variant_size_v<Call>);
  for (const char* name :
       {"", "store|", "store|delete", "dialog|save", "get_initial_cli_request "}) {
    EXPECT_FALSE(pageMayCall(name)) << name;
  }
}

}  // namespace
}  // namespace quorl::command
