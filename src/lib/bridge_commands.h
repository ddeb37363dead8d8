#pragma once

// Every call the page may make over the bridge, written once: its name, and its arguments as a
// record decoded at the edge. A name not in this table is refused before anything runs, so the
// access rules are the table itself; the adapter's handlers visit the decoded call, so a command
// added here without a handler does not compile.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/json.h"
#include "lib/playback_report.h"
#include "lib/result.h"
#include "lib/store_file.h"

namespace quorl::command {

// How deep a call's arguments may nest. The deepest a store may hold, one level down in
// store|set's arguments, fits; anything deeper is refused where a message comes in, before a
// handler copies, compares or writes it recursively.
inline constexpr std::size_t kArgumentNestingLimit = kStoreNestingLimit;

struct GetInitialCliRequest {
  static constexpr std::string_view name = "get_initial_cli_request";
};

struct ResolveAudioFiles {
  static constexpr std::string_view name = "resolve_audio_files";
  std::vector<std::string> paths;
  std::string cwd;
};

// A file the host reads for the page: a local file by its absolute path, or the anonymous copy of
// a file the page uploaded, by the id the upload answered.
struct MediaSource {
  std::string path;
  std::optional<int> upload;
};
void readArgument(Json& args, std::string_view key, MediaSource& into);

struct DecodeAudioFile {
  static constexpr std::string_view name = "decode_audio_file";
  MediaSource source;
  std::optional<int> sampleRate;  // the file's own rate when absent
};

// The host's media engine, as the page drives it. Each load carries the page's serial, which the
// engine's events carry back, so the page can tell a late event of the previous track.
struct LoadMedia {
  static constexpr std::string_view name = "media|load";
  MediaSource source;
  int serial = 0;
};

struct PlayMedia {
  static constexpr std::string_view name = "media|play";
};

struct PauseMedia {
  static constexpr std::string_view name = "media|pause";
};

struct SeekMedia {
  static constexpr std::string_view name = "media|seek";
  double seconds = 0;  // not negative
};

struct SetMediaVolume {
  static constexpr std::string_view name = "media|volume";
  double volume = 0;  // 0 to 1
};

// Whether the page is shown: the visualizer's frames are sent only then, and only while playing.
struct ShowAnalyserFrames {
  static constexpr std::string_view name = "media|frames";
  bool visible = false;
};

// One purr over whatever plays; answered when it has ended or failed.
struct PlayPurr {
  static constexpr std::string_view name = "purr|play";
  double volume = 0;  // 0 to 1
};

// The page let go of an upload: its entry left the queue. Unknown ids are ignored, as one may
// have gone with a reload of the page already.
struct ReleaseUpload {
  static constexpr std::string_view name = "upload|release";
  int upload = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};
void readArgument(Json& value, std::string_view key, FileFilter& into);

struct OpenFiles {
  static constexpr std::string_view name = "dialog|open";
  bool multiple = false;
  std::vector<FileFilter> filters;
};

struct LoadStore {
  static constexpr std::string_view name = "store|load";
  std::string path;
  bool autoSave = false;
  Json defaults = Json::object();
};

struct GetStoreValue {
  static constexpr std::string_view name = "store|get";
  int rid = 0;
  std::string key;
};

struct SetStoreValue {
  static constexpr std::string_view name = "store|set";
  int rid = 0;
  std::string key;
  Json value;
};

struct SaveStore {
  static constexpr std::string_view name = "store|save";
  int rid = 0;
};

// What the page plays now, for the desktop's media controls.
struct ReportPlaybackState {
  static constexpr std::string_view name = "report_playback_state";
  PlaybackReport report;
};

// The program's own commands, answered by the logic.
using ProgramCall = std::variant<GetInitialCliRequest, ResolveAudioFiles>;
// The key-value store's operations, run in arrival order by one service.
using StoreCall = std::variant<LoadStore, GetStoreValue, SetStoreValue, SaveStore>;
// The media engine's operations, carried out on its own thread in arrival order.
using MediaCall = std::variant<LoadMedia, PlayMedia, PauseMedia, SeekMedia, SetMediaVolume,
                               ShowAnalyserFrames, PlayPurr>;

template <class... Variants>
struct JoinedVariants;
template <class... A, class... B, class... Rest>
struct JoinedVariants<std::variant<A...>, std::variant<B...>, Rest...>
    : JoinedVariants<std::variant<A..., B...>, Rest...> {};
template <class... A>
struct JoinedVariants<std::variant<A...>> {
  using type = std::variant<A...>;
};

using Call = JoinedVariants<
    ProgramCall, StoreCall, MediaCall,
    std::variant<DecodeAudioFile, ReleaseUpload, OpenFiles, ReportPlaybackState>>::type;

// Whether `Command` is one of the alternatives of the variant `Group`.
template <class Command, class Group>
inline constexpr bool isIn = false;
template <class Command, class... Alternatives>
inline constexpr bool isIn<Command, std::variant<Alternatives...>> =
    (std::is_same_v<Command, Alternatives> || ...);

template <class Command, class Group>
concept AlternativeOf = isIn<std::remove_cvref_t<Command>, Group>;

// The names the page may call, in table order.
inline constexpr auto pageCommands = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<std::string_view, sizeof...(I)>{std::variant_alternative_t<I, Call>::name...};
}
(std::make_index_sequence<std::variant_size_v<Call>>());

constexpr bool pageMayCall(std::string_view name) {
  for (const auto allowed : pageCommands) {
    if (allowed == name) return true;
  }
  return false;
}

// The call `name` with its arguments decoded, taking them over; the error the page sees when the
// name is not in the table or the arguments do not fit the record: a missing key, a value of
// another type, a fraction where a whole number belongs.
Result<Call> decodeCall(std::string_view name, Json args);

// A whole message from the page, {cmd, args, token} as JSON text, decoded as the bridge takes it:
// refused when it nests deeper than the arguments may, or does not carry `frameToken` (only the
// top frame's own script knows it); text that is not UTF-8 and lone surrogates in its strings read
// as U+FFFD; then the call by decodeCall.
Result<Call> decodeMessage(std::string_view json, std::string_view frameToken);

}  // namespace quorl::command
