/*
 * Checks the boundary where the page's JSON calls become typed records, from both sides. The
 * decode tests feed a name and JSON text through `decodeCall` and look at the record or the
 * refusal that comes back. The agreement test then walks the type description of each command
 * alongside an accepted example call, and uses it to build calls with one key missing or mistyped,
 * which the decoder must judge as the description says. The last tests fix the exact TypeScript
 * text those descriptions are written as. A new command therefore needs an entry in `kFullCalls`
 * as well.
 */
#include "lib/bridge_commands.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorl::command {
namespace {

// The text is parsed before the decoder sees it, and malformed JSON throws from the parse. A slip
// in a test's own JSON thus fails that test instead of passing as a refused call.
Result<Call> decode(std::string_view name, const char* args) {
  return decodeCall(name, Json::parse(args));
}

TEST(DecodeCall, DecodesEachCommandIntoItsRecord) {
  auto resolve = decode("resolve_audio_files", R"({"paths": ["a.wav", "b.mp3"], "cwd": "/m"})");
  ASSERT_TRUE(resolve.ok()) << resolve.error().message;
  // `std::get` throws when the variant holds another record, so reading the fields also proves
  // that the name selected the right type.
  const auto& files = std::get<ResolveAudioFiles>(resolve.value());
  EXPECT_EQ(files.paths, (std::vector<std::string>{"a.wav", "b.mp3"}));
  EXPECT_EQ(files.cwd, "/m");

  auto decodeFile = decode("decode_audio_file", R"({"path": "/m/a.wav", "sampleRate": 48000.0})");
  ASSERT_TRUE(decodeFile.ok()) << decodeFile.error().message;
  // The rate is sent as 48000.0, a JSON float, and must still arrive as the integer 48000: a whole
  // number is accepted however it is written. The refusals below hold the other half, where
  // 44100.5 is turned away.
  EXPECT_EQ(std::get<DecodeAudioFile>(decodeFile.value()).sampleRate, 48000);
  EXPECT_EQ(std::get<DecodeAudioFile>(decodeFile.value()).source.path, "/m/a.wav");
  // An upload is named by its id; without a rate the file's own is meant.
  auto decodeUpload = decode("decode_audio_file", R"({"upload": 3})");
  ASSERT_TRUE(decodeUpload.ok()) << decodeUpload.error().message;
  EXPECT_EQ(std::get<DecodeAudioFile>(decodeUpload.value()).source.upload, 3);
  EXPECT_EQ(std::get<DecodeAudioFile>(decodeUpload.value()).sampleRate, std::nullopt);
  // Unlike the rate, which stays empty when it is left out, a missing `background` reads as plain
  // false.
  EXPECT_FALSE(std::get<DecodeAudioFile>(decodeUpload.value()).background);

  auto open =
      decode("dialog|open",
             R"({"multiple": true, "filters": [{"name": "Audio", "extensions": ["mp3"]}]})");
  ASSERT_TRUE(open.ok()) << open.error().message;
  const auto& dialog = std::get<OpenFiles>(open.value());
  EXPECT_TRUE(dialog.multiple);
  // This must end the test on a mismatch, since the next line indexes the first filter and an
  // empty vector has none.
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].extensions, std::vector<std::string>{"mp3"});

  auto load = decode("store|load", R"({"path": "p.json", "options": {"defaults": {"v": [1]}}})");
  ASSERT_TRUE(load.ok()) << load.error().message;
  // Both sides are compared as parsed JSON, so spacing in the text plays no part.
  EXPECT_EQ(std::get<LoadStore>(load.value()).defaults, Json::parse(R"({"v": [1]})"));
  EXPECT_FALSE(std::get<LoadStore>(load.value()).autoSave);

  auto set = decode("store|set", R"({"rid": 2, "key": "k", "value": {"deep": [null]}})");
  ASSERT_TRUE(set.ok()) << set.error().message;
  EXPECT_EQ(std::get<SetStoreValue>(set.value()).rid, 2);
  // The value is handed on whole: the null nested inside the list has to survive and must not be
  // dropped or taken for a missing value.
  EXPECT_EQ(std::get<SetStoreValue>(set.value()).value, Json::parse(R"({"deep": [null]})"));

  // A stray slider value is clamped, not refused.
  auto loud = decode("media|volume", R"({"volume": 1.0000001})");
  ASSERT_TRUE(loud.ok()) << loud.error().message;
  // Exact comparison of doubles works here because clamping yields the bound itself: 1.0000001
  // becomes 1.0, with no arithmetic that could round.
  EXPECT_EQ(std::get<SetMediaVolume>(loud.value()).volume, 1.0);
  auto upload = decode("media|load", R"({"upload": 3, "serial": 9})");
  ASSERT_TRUE(upload.ok()) << upload.error().message;
  EXPECT_EQ(std::get<LoadMedia>(upload.value()).source.upload, 3);
  auto next = decode("media|next", R"({"next": {"path": "/m/b.wav", "serial": 4}})");
  ASSERT_TRUE(next.ok()) << next.error().message;
  const auto& following = std::get<SetNextMedia>(next.value()).next;
  // `following` is dereferenced right after this, so the test has to stop if the track is empty.
  ASSERT_TRUE(following.has_value());
  EXPECT_EQ(following->source.path, "/m/b.wav");
  EXPECT_EQ(following->serial, 4);
  // null takes back what was said before.
  auto none = decode("media|next", R"({"next": null})");
  ASSERT_TRUE(none.ok()) << none.error().message;
  // An explicit null is a valid call that decodes to an empty `next`. Leaving the key out is a
  // different thing and is refused, as the `{}` case for `media|next` in the next test shows.
  EXPECT_FALSE(std::get<SetNextMedia>(none.value()).next.has_value());

  auto release = decode("upload|release", R"({"upload": 4})");
  ASSERT_TRUE(release.ok()) << release.error().message;
  EXPECT_EQ(std::get<ReleaseUpload>(release.value()).upload, 4);

  // Keys the record does not know are ignored, as the page may send more than is read.
  EXPECT_TRUE(decode("get_initial_cli_request", R"({"extra": 1})").ok());
}

TEST(DecodeCall, RefusesWhatDoesNotFitTheRecord) {
  // `what` never reaches the decoder; it only labels the failure message, so that a wrongly
  // accepted call can be found in the long table.
  struct Case {
    const char* what;
    const char* name;
    const char* args;
  };
  // The cases mark where the decoder must be strict. Names and modes match by case, so `Store|get`
  // and `Album` fail. Integers have to be range-checked before they are narrowed: 4294967297 is
  // 2^32 + 1, which cut to 32 bits would be 1 and reach another store, and converting 1e300 to an
  // int is undefined in C++. Keep an added case valid apart from the fault it names, or it may be
  // refused for another reason and prove nothing.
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
      {"a next track said by leaving it out", "media|next", "{}"},
      {"a next track without its serial", "media|next", R"({"next": {"path": "/b.wav"}})"},
      {"a next track by a relative path", "media|next",
       R"({"next": {"path": "b.wav", "serial": 2}})"},
      {"a next track that is text", "media|next", R"({"next": "/b.wav"})"},
      {"a loudness mode the engine does not know", "media|loudness", R"({"mode": "Album"})"},
      {"a loudness mode that is not text", "media|loudness", R"({"mode": 1})"},
      {"a negative seek", "media|seek", R"({"seconds": -1})"},
      {"a seek to no number", "media|seek", R"({"seconds": "10"})"},
      {"a volume that is text", "media|volume", R"({"volume": "0.5"})"},
      {"visibility as a number", "media|frames", R"({"visible": 1})"},
      {"a decode of both a path and an upload", "decode_audio_file",
       R"({"path": "/a.wav", "upload": 1})"},
      {"a decode of neither a path nor an upload", "decode_audio_file", R"({"sampleRate": 8000})"},
      {"background as a number", "decode_audio_file", R"({"path": "/a", "background": 1})"},
      {"a release without its upload", "upload|release", "{}"},
      {"an upload id that is text", "upload|release", R"({"upload": "4"})"},
      {"a fractional upload id", "upload|release", R"({"upload": 4.5})"},
      {"a filter without extensions", "dialog|open", R"({"filters": [{"name": "Audio"}]})"},
      {"a filter that is text", "dialog|open", R"({"filters": ["*.mp3"]})"},
      {"multiple as text", "dialog|open", R"({"multiple": "yes"})"},
      {"a visualizer picture the window does not know", "visualizer|show",
       R"({"box": {"x": 0, "y": 0, "width": 9, "height": 9, "radius": 0},
           "drawing": {"width": 9, "height": 9}, "bitmap": {"width": 11, "height": 11}, "picture": "scope",
           "live": true, "veils": [], "covers": []})"},
      {"a visualizer box of negative width", "visualizer|show",
       R"({"box": {"x": 0, "y": 0, "width": -9, "height": 9, "radius": 0},
           "drawing": {"width": 9, "height": 9}, "bitmap": {"width": 11, "height": 11}, "picture": "bars",
           "live": true, "veils": [], "covers": []})"},
      {"a veil brighter than white", "visualizer|show",
       R"({"box": {"x": 0, "y": 0, "width": 9, "height": 9, "radius": 0},
           "drawing": {"width": 9, "height": 9}, "bitmap": {"width": 11, "height": 11}, "picture": "bars",
           "live": true, "veils": [{"red": 256, "green": 0, "blue": 0, "alpha": 1}],
           "covers": []})"},
      {"more covers than a page has layers", "visualizer|show",
       R"({"box": {"x": 0, "y": 0, "width": 9, "height": 9, "radius": 0},
           "drawing": {"width": 9, "height": 9}, "bitmap": {"width": 11, "height": 11}, "picture": "bars",
           "live": true, "veils": [], "covers": [
           {"x": 0, "y": 0, "width": 1, "height": 1, "radius": 0},
           {"x": 0, "y": 0, "width": 1, "height": 1, "radius": 0},
           {"x": 0, "y": 0, "width": 1, "height": 1, "radius": 0},
           {"x": 0, "y": 0, "width": 1, "height": 1, "radius": 0},
           {"x": 0, "y": 0, "width": 1, "height": 1, "radius": 0},
           {"x": 0, "y": 0, "width": 1, "height": 1, "radius": 0},
           {"x": 0, "y": 0, "width": 1, "height": 1, "radius": 0},
           {"x": 0, "y": 0, "width": 1, "height": 1, "radius": 0},
           {"x": 0, "y": 0, "width": 1, "height": 1, "radius": 0}]})"},
  };
  for (const auto& c : refused) {
    const auto call = decode(c.name, c.args);
    // Accepting a call ends the test here, because the next line reads `error()`, which belongs to
    // a refused result. A refusal must also carry a message that is not empty.
    ASSERT_FALSE(call.ok()) << c.what;
    EXPECT_FALSE(call.error().message.empty()) << c.what;
  }
}

TEST(PageCommands, AreTheTableAndNothingElse) {
  for (const auto name : pageCommands) EXPECT_TRUE(pageMayCall(name)) << name;
  // Ties the name table to the variant by count: a record added to `Call` without a name, or a
  // name without a record, makes the two sizes differ.
  EXPECT_EQ(pageCommands.size(), std::variant_size_v<Call>);
  // Names must match whole. A bare prefix such as `store|`, an unlisted action and a known name
  // with a trailing space are each turned away, so neither prefix matching nor trimming would
  // pass.
  for (const char* name :
       {"", "store|", "store|delete", "dialog|save", "get_initial_cli_request "}) {
    EXPECT_FALSE(pageMayCall(name)) << name;
  }
}

// A call the host accepts for every command, giving every key its description names, optional
// ones too.
const std::map<std::string, const char*, std::less<>> kFullCalls = {
    {"get_initial_cli_request", "{}"},
    {"resolve_audio_files", R"({"paths": ["a.wav"], "cwd": "/m"})"},
    {"store|load",
     R"({"path": "p.json", "options": {"autoSave": true, "defaults": {"v": 1}, "maxBytes": 100}})"},
    {"store|get", R"({"rid": 1, "key": "k"})"},
    {"store|set", R"({"rid": 1, "key": "k", "value": [1]})"},
    {"store|save", R"({"rid": 1})"},
    {"media|load", R"({"path": "/m/a.wav", "serial": 2})"},
    {"media|next", R"({"next": {"upload": 5, "serial": 3}})"},
    {"media|play", "{}"},
    {"media|pause", "{}"},
    {"media|seek", R"({"seconds": 1.5})"},
    {"media|volume", R"({"volume": 0.5})"},
    {"media|frames", R"({"visible": true})"},
    {"visualizer|show",
     R"({"box": {"x": 42, "y": 323, "width": 700, "height": 95, "radius": 7},
         "drawing": {"width": 700, "height": 95}, "bitmap": {"width": 702, "height": 97},
         "picture": "waveform", "live": true,
         "veils": [{"red": 0, "green": 0, "blue": 0, "alpha": 0.48}],
         "covers": [{"x": 290, "y": 58, "width": 540, "height": 640, "radius": 8}]})"},
    {"media|loudness", R"({"mode": "album"})"},
    {"purr|play", R"({"volume": 0.5})"},
    {"known_analyses", R"({"paths": ["/m/a.wav", "/m/b.wav"]})"},
    {"position|recall", R"({"path": "/m/book.mp3"})"},
    {"position|leave", R"({"path": "/m/book.mp3", "seconds": 1300.5})"},
    {"decode_audio_file", R"({"upload": 3, "sampleRate": 48000, "background": true})"},
    {"upload|release", R"({"upload": 3})"},
    {"dialog|open", R"({"multiple": true, "filters": [{"name": "A", "extensions": ["mp3"]}]})"},
    {"resolve_kept_files", R"({"paths": ["/m/a.wav"]})"},
    {"list_audio_files", R"({"listing": 4, "paths": ["Album"], "cwd": "/m", "picked": true})"},
    {"dialog|folders", "{}"},
    {"playlist|save",
     R"({"entries": [{"path": "/m/a.wav", "duration": 3, "artist": "B", "title": "A"}]})"},
    {"report_now_playing",
     R"({"track": {"id": "/t/1", "title": "A", "path": "/m/a.wav", "artist": "B", "album": "C",
         "trackNumber": 2, "cover": "/c/d.jpg"}, "volume": 1})"},
};

// Tells whether a value is of the type's outer kind, without looking inside arrays or objects:
// `[1]` fits an array of strings. That is enough for its use here, which is to pick a union's
// alternative and to find a value that is plainly of the wrong kind.
bool fits(const PageType& type, const Json& value) {
  using Kind = PageType::Kind;
  switch (type.kind) {
    case Kind::Null:
      return value.is_null();
    case Kind::Boolean:
      return value.is_boolean();
    case Kind::Number:
      return value.is_number();
    case Kind::String:
      return value.is_string();
    case Kind::Literal:
      // A literal is compared by value, so for a union of literals such as `"next" | "previous"`
      // another string like "?" does not fit.
      return value == type.literal;
    case Kind::Unknown:
      // Everything fits an unknown, so the agreement test finds no misfit to send for such a key
      // and tries only leaving it out.
      return true;
    case Kind::Array:
    case Kind::Tuple:
      return value.is_array();
    case Kind::JsonObject:
    case Kind::Object:
      return value.is_object();
    case Kind::Union:
      for (const auto& item : type.items) {
        if (fits(item, value)) return true;
      }
      return false;
  }
  return false;
}

// A key of a call as the page's type describes it, found in an example call.
struct DescribedKey {
  // The path from the root of the call, such as `/options/autoSave`, which lets the test edit that
  // one key in a copy of the whole call.
  Json::json_pointer at;
  bool optional;
  // Not owned: it points into the tree of types the walk was given, so that tree must outlive the
  // list of keys.
  const PageType* type;
};

// Every key `type` describes in `value`, nested ones too; a described key the example lacks is a
// failure of the example, so that every key is tried.
void describedKeys(const PageType& type, const Json& value, const Json::json_pointer& at,
                   std::vector<DescribedKey>& keys) {
  using Kind = PageType::Kind;
  // Only the first element is walked, standing for the rest: the filters of `dialog|open` give
  // `/filters/0/name` and `/filters/0/extensions`. An empty array falls through and adds no keys,
  // so an example needs at least one element for its nested keys to be tried.
  if (type.kind == Kind::Array && value.is_array() && !value.empty()) {
    return describedKeys(type.items.front(), value.front(), at / 0, keys);
  }
  if (type.kind == Kind::Union) {
    // One alternative: the one the example gives (a value or an object of one of the keys).
    for (const auto& item : type.items) {
      // Any object would fit any object alternative, so those are told apart by their first key.
      // With `{ path: string } | { upload: number }` and the value `{"upload": 5, "serial": 3}`,
      // the first is passed over for lack of `path` and the second is taken. Alternatives that
      // share a first key could not be told apart this way.
      const bool given = item.kind == Kind::Object && value.is_object() && !item.members.empty()
                             ? value.contains(item.members.front().key)
                             : fits(item, value);
      if (given) return describedKeys(item, value, at, keys);
    }
    ADD_FAILURE() << "no alternative given at " << at;
    return;
  }
  if (type.kind != Kind::Object) return;
  // Spread types put their keys into this same object, so value and path are passed on unchanged:
  // `upload` and `serial` end up side by side, not one below the other.
  for (const auto& spread : type.items) describedKeys(spread, value, at, keys);
  for (const auto& member : type.members) {
    if (!value.contains(member.key)) {
      ADD_FAILURE() << "the example lacks " << (at / member.key);
      continue;
    }
    // The key is recorded before its own contents are walked, so an object is tried as a whole,
    // left out or mistyped, as well as key by key.
    keys.push_back({at / member.key, member.optional, &member.type});
    describedKeys(member.type, value.at(member.key), at / member.key, keys);
  }
}

// The page's types are generated from the descriptions the decoder reads by, and from the
// hand-written readers' descriptions of themselves; here the two are held to each other: what the
// page must send the host requires, what it may leave out the host does without, and a value of
// another kind than the type's is refused.
TEST(PageTypes, AgreeWithTheDecoder) {
  // Has to stay alive for the whole test, as the keys gathered below point into its types.
  const auto commands = pageCommandTypes();
  ASSERT_EQ(commands.size(), pageCommands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const auto& command = commands[i];
    // Names are compared index by index, so the descriptions must keep the table's order as well
    // as its content.
    EXPECT_EQ(command.name, pageCommands[i]);
    const auto example = kFullCalls.find(command.name);
    ASSERT_NE(example, kFullCalls.end()) << command.name;
    const auto full = Json::parse(example->second);
    const auto accepted = decodeCall(command.name, full);
    // The untouched example has to be accepted first. Otherwise every refusal below could come
    // from the example itself and would say nothing about the changed key.
    ASSERT_TRUE(accepted.ok()) << command.name << ": " << accepted.error().message;

    std::vector<DescribedKey> keys;
    describedKeys(command.args, full, Json::json_pointer(), keys);
    for (const auto& key : keys) {
      const auto where = command.name + " " + key.at.to_string();
      auto without = full;
      // Erasing goes through the parent object: for `/options/maxBytes` that is `/options`, from
      // which `maxBytes` is removed. Each round starts from a fresh copy, so just one key is
      // missing at a time.
      without.at(key.at.parent_pointer()).erase(key.at.back());
      // The comparison works both ways. `store|save` without its `rid` must fail, while
      // `dialog|open` without `multiple` must still decode.
      EXPECT_EQ(decodeCall(command.name, without).ok(), key.optional) << where << " left out";

      // Two values are enough to find a misfit for the typed keys: true is wrong for a number or a
      // string, and "?" is wrong for a boolean, which true would fit. The first misfit is sent and
      // the loop ends.
      for (const Json& misfit : {Json(true), Json("?")}) {
        if (fits(*key.type, misfit)) continue;
        auto mistyped = full;
        mistyped.at(key.at) = misfit;
        EXPECT_FALSE(decodeCall(command.name, mistyped).ok()) << where << " as " << misfit;
        break;
      }
      // Each name a key may take is one the host knows.
      if (key.type->kind == PageType::Kind::Union) {
        for (const auto& item : key.type->items) {
          // Alternatives that are not literals are passed over, so `maxBytes`, a number or null,
          // adds nothing here, while a mode is tried under each of its names.
          if (item.kind != PageType::Kind::Literal) continue;
          auto named = full;
          named.at(key.at) = item.literal;
          EXPECT_TRUE(decodeCall(command.name, named).ok()) << where << " as " << item.literal;
        }
      }
    }
  }
}

// A record whose key is not a valid TypeScript identifier, to show that such keys are written in
// quotes. The page's key is the text given to `field`, not the name of the C++ member.
struct OddKeys {
  int count = 0;
  static constexpr auto fields = std::tuple{field("a-b", &OddKeys::count)};
};

TEST(PageTypes, AreWrittenAsTypeScript) {
  // The text must match to the character, brackets included. In TypeScript `[]` and `&` bind
  // tighter than `|`, so `number | null[]` would mean something else without its parentheses. A
  // record without keys becomes `Record<string, never>`, since `{}` would let nearly any value
  // through. A `?` marks a key that may be left out, and `| null` one that may also be sent as
  // null.
  const std::vector<std::pair<PageType, std::string>> cases = {
      {pageTypeOf<std::vector<std::optional<int>>>(), "readonly (number | null)[]"},
      {pageTypeOf<std::tuple<Json, bool>>(), "[unknown, boolean]"},
      {pageTypeOf<PlayMedia>(), "Record<string, never>"},
      {pageTypeOf<OddKeys>(), R"({ "a-b": number })"},
      {pageTypeOf<ReleaseUpload>(), "{ upload: number }"},
      {pageTypeOf<LoadMedia>(), "({ path: string } | { upload: number }) & { serial: number }"},
      {pageTypeOf<LoadStore>(),
       "{ path: string; options?: { autoSave?: boolean; defaults?: Record<string, unknown>; "
       "maxBytes?: number | null } }"},
      {pageTypeOf<OpenFiles>(),
       "{ multiple?: boolean; filters?: readonly { name: string; extensions: readonly string[] "
       "}[] }"},
      {pageTypeOf<ReportNowPlaying>(),
       R"({ track: { id: string; title: string; path: string; artist?: string; )"
       R"(album?: string; trackNumber?: number; cover?: string } | null; volume: number })"},
  };
  for (const auto& [type, text] : cases) EXPECT_EQ(typeScript(type), text);
}

TEST(PageTypes, ModuleDeclaresEachCommandAndListsTheNamesInOrder) {
  // The two names are deliberately not in alphabetical order, so sorting them would fail the test.
  // They also cover both spellings of a key: `store|save` needs quotes because of its bar, the
  // other does not.
  const std::vector<PageCommand> table = {
      {"store|save", pageTypeOf<SaveStore>(), pageTypeOf<std::nullptr_t>()},
      {"get_initial_cli_request", pageTypeOf<GetInitialCliRequest>(), pageTypeOf<Json>()},
  };
  const auto module = typeScriptModule(table);
  const auto declarations = R"(export interface CommandTable {
  "store|save": {
    args: { rid: number };
    result: null;
  };
  get_initial_cli_request: {
    args: Record<string, never>;
    result: unknown;
  };
}

/** The commands' names, in the table's order. */
export const commandNames = [
  "store|save",
  "get_initial_cli_request",
] as const;
)";
  ASSERT_GE(module.size(), std::string_view(declarations).size());
  // Text ahead of the first `export interface` is not compared, but from there to the end the
  // module must match exactly. If the marker is missing, `find` gives `npos` and `substr` throws,
  // which fails the test too.
  EXPECT_EQ(module.substr(module.find("export interface")), declarations);
}

}  // namespace
}  // namespace quorl::command
