#pragma once

// Every call the page may make over the bridge, written once: its name, its arguments as a record
// decoded at the edge by the record's description of its keys, and the kind of value it answers.
// A name not in this table is refused before anything runs, so the access rules are the table
// itself; the adapter's handlers visit the decoded call, so a command added here without a handler
// does not compile; and the page's types for its calls are generated from the same descriptions
// (pageCommandTypes), so a page call that does not fit the record does not compile either.
//
// A reply of Json is a value the page checks before use.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "lib/argument_fields.h"
#include "lib/audio_files.h"
#include "lib/desktop_playback.h"
#include "lib/json.h"
#include "lib/launch_request.h"
#include "lib/page_types.h"
#include "lib/playlist_writer.h"
#include "lib/result.h"
#include "lib/store_file.h"
#include "lib/track_tags.h"
#include "lib/visualizer_picture.h"

namespace quorl {

// How the engine evens out loudness between tracks from their ReplayGain tags: not at all, by
// each track's own gain, or by its album's.
enum class LoudnessMode { Off, Track, Album };
template <>
struct LiteralsOf<LoudnessMode> {
  static constexpr std::array<std::string_view, 3> value = {"off", "track", "album"};
};
void readArgument(Json& value, std::string_view key, LoudnessMode& into);
void readArgument(Json& value, std::string_view key, VisualizerPicture& into);
void readArgument(Json& value, std::string_view key, PlaylistItem& into);

// What the page reports of its current entry, read by desktop_playback.h's readers; described
// here for the page's types.
template <>
struct FieldsOf<ReportedTrack> {
  static constexpr auto value =
      std::tuple{field("id", &ReportedTrack::id),
                 field("title", &ReportedTrack::title),
                 field("path", &ReportedTrack::path),
                 field("artist", &ReportedTrack::artist, Presence::Optional),
                 field("album", &ReportedTrack::album, Presence::Optional),
                 field("trackNumber", &ReportedTrack::trackNumber, Presence::Optional),
                 field("cover", &ReportedTrack::cover, Presence::Optional)};
};
template <>
struct FieldsOf<NowPlaying> {
  static constexpr auto value =
      std::tuple{field("track", &NowPlaying::track), field("volume", &NowPlaying::volume)};
};

}  // namespace quorl

namespace quorl::command {

// How deep a call's arguments may nest. The deepest a store may hold, one level down in
// store|set's arguments, fits; anything deeper is refused where a message comes in, before a
// handler copies, compares or writes it recursively.
inline constexpr std::size_t kArgumentNestingLimit = kStoreNestingLimit;

struct GetInitialCliRequest {
  static constexpr std::string_view name = "get_initial_cli_request";
  using Reply = CliRequest;
  static constexpr std::tuple<> fields{};
};

struct ResolveAudioFiles {
  static constexpr std::string_view name = "resolve_audio_files";
  using Reply = std::vector<CliAudioFile>;
  std::vector<std::string> paths;
  std::string cwd;
  static constexpr auto fields =
      std::tuple{field("paths", &ResolveAudioFiles::paths), field("cwd", &ResolveAudioFiles::cwd)};
};

// The audio files that paths name, with folders walked and playlists read (audio_listing.h), for
// the page to add as they are found: the answer comes at once, and what is found follows as
// "listed-files" events carrying `listing`, the page's own number for the request, the last one
// marked done. `picked` when the user chose the paths (the open dialog, a drop): what they hold
// joins the local-file scope.
struct ListAudioFiles {
  static constexpr std::string_view name = "list_audio_files";
  using Reply = std::nullptr_t;
  int listing = 0;
  std::vector<std::string> paths;
  std::string cwd;
  bool picked = false;
  static constexpr auto fields =
      std::tuple{field("listing", &ListAudioFiles::listing), field("paths", &ListAudioFiles::paths),
                 field("cwd", &ListAudioFiles::cwd),
                 field("picked", &ListAudioFiles::picked, Presence::Optional)};
};

// The files of a queue kept by an earlier run that are still there, are audio, and lie where the
// page may read. The kept file is the page's own writing, so it earns no more reach than the page
// has: a path outside the local-file scope is left out like a file that has gone.
struct ResolveKeptFiles {
  static constexpr std::string_view name = "resolve_kept_files";
  using Reply = std::vector<CliAudioFile>;
  std::vector<std::string> paths;
  static constexpr auto fields = std::tuple{field("paths", &ResolveKeptFiles::paths)};
};

// A file the host reads for the page: a local file by its absolute path, or the anonymous copy of
// a file the page uploaded, by the id the upload answered.
struct MediaSource {
  std::string path;
  std::optional<int> upload;
  static constexpr auto alternatives =
      std::tuple{field("path", &MediaSource::path), field("upload", &MediaSource::upload)};
};
void readArgument(Json& args, std::string_view key, MediaSource& into);

// What the analysis answers of a file.
struct DecodedAudio {
  double duration = 0;        // seconds
  std::vector<double> peaks;  // kPeakCount of them, each from kPeakFloor to 1
  TrackTags tags;
  std::optional<std::string> cover;  // the cover the host kept for it, by its path
  static constexpr auto fields = std::tuple{
      field("duration", &DecodedAudio::duration), field("peaks", &DecodedAudio::peaks),
      field("tags", &DecodedAudio::tags), field("cover", &DecodedAudio::cover, Presence::Optional)};
};

struct DecodeAudioFile {
  static constexpr std::string_view name = "decode_audio_file";
  using Reply = DecodedAudio;
  MediaSource source;
  std::optional<int> sampleRate;  // the file's own rate when absent
  // Asked ahead of need: it decodes at a lower priority than playing and the window.
  bool background = false;
  static constexpr auto fields =
      std::tuple{spread(&DecodeAudioFile::source),
                 field("sampleRate", &DecodeAudioFile::sampleRate, Presence::Optional),
                 field("background", &DecodeAudioFile::background, Presence::Optional)};
};

// The analyses kept from earlier runs for the files at `paths`, in their order: each what
// decode_audio_file would answer with its bars as text (barsText), or null for a file not analysed
// as it now is, or not one the page may read. Nothing is decoded.
struct KnownAnalyses {
  static constexpr std::string_view name = "known_analyses";
  using Reply = Json;  // [{duration, bars, tags, cover?} | null, ...]
  std::vector<std::string> paths;
  static constexpr auto fields = std::tuple{field("paths", &KnownAnalyses::paths)};
};

// Where a long track was last left, in seconds; 0 for one to start from its beginning (played to
// its end, never left, or too short to be resumed).
struct RecallPosition {
  static constexpr std::string_view name = "position|recall";
  using Reply = double;
  std::string path;
  static constexpr auto fields = std::tuple{field("path", &RecallPosition::path)};
};

// Where a long track is being left, kept with its analysis; a file without one is left alone.
struct LeavePosition {
  static constexpr std::string_view name = "position|leave";
  using Reply = std::nullptr_t;
  std::string path;
  double seconds = 0;
  static constexpr auto fields =
      std::tuple{field("path", &LeavePosition::path), field("seconds", &LeavePosition::seconds)};
};

// The host's media engine, as the page drives it. Each load carries the page's serial, which the
// engine's events carry back, so the page can tell a late event of the previous track.
struct LoadMedia {
  static constexpr std::string_view name = "media|load";
  using Reply = std::nullptr_t;
  MediaSource source;
  int serial = 0;
  static constexpr auto fields =
      std::tuple{spread(&LoadMedia::source), field("serial", &LoadMedia::serial)};
};

// The entry the page wants to follow the loaded one, with the serial its events are to carry.
struct FollowingMedia {
  MediaSource source;
  int serial = 0;
  static constexpr auto fields =
      std::tuple{spread(&FollowingMedia::source), field("serial", &FollowingMedia::serial)};
};
void readArgument(Json& value, std::string_view key, FollowingMedia& into);

// What the engine runs into, without a gap, when the loaded track ends; null for nothing, so the
// track ends as it would. A later one replaces it, and so does a load.
struct SetNextMedia {
  static constexpr std::string_view name = "media|next";
  using Reply = std::nullptr_t;
  std::optional<FollowingMedia> next;
  static constexpr auto fields = std::tuple{field("next", &SetNextMedia::next)};
};

struct PlayMedia {
  static constexpr std::string_view name = "media|play";
  using Reply = std::nullptr_t;
  static constexpr std::tuple<> fields{};
};

struct PauseMedia {
  static constexpr std::string_view name = "media|pause";
  using Reply = std::nullptr_t;
  static constexpr std::tuple<> fields{};
};

struct SeekMedia {
  static constexpr std::string_view name = "media|seek";
  using Reply = std::nullptr_t;
  double seconds = 0;  // not negative
  static constexpr auto fields = std::tuple{field("seconds", &SeekMedia::seconds)};
};

struct SetMediaVolume {
  static constexpr std::string_view name = "media|volume";
  using Reply = std::nullptr_t;
  double volume = 0;  // 0 to 1
  static constexpr auto fields = std::tuple{field("volume", &SetMediaVolume::volume)};
};

// Whether the page is shown: the visualizer's frames are sent only then, and only while playing.
struct ShowAnalyserFrames {
  static constexpr std::string_view name = "media|frames";
  using Reply = std::nullptr_t;
  bool visible = false;
  static constexpr auto fields = std::tuple{field("visible", &ShowAnalyserFrames::visible)};
};

// A box of the page, in CSS pixels of its viewport, with rounded corners.
struct PageBox {
  double x = 0, y = 0, width = 0, height = 0, radius = 0;
  static constexpr auto fields =
      std::tuple{field("x", &PageBox::x), field("y", &PageBox::y), field("width", &PageBox::width),
                 field("height", &PageBox::height), field("radius", &PageBox::radius)};
};
void readArgument(Json& value, std::string_view key, PageBox& into);

// A size in CSS pixels.
struct PageSize {
  double width = 0, height = 0;
  static constexpr auto fields =
      std::tuple{field("width", &PageSize::width), field("height", &PageSize::height)};
};
void readArgument(Json& value, std::string_view key, PageSize& into);

// A colour the page lays over the visualizer: channels 0 to 255, alpha 0 to 1.
struct PageColour {
  double red = 0, green = 0, blue = 0, alpha = 0;
  static constexpr auto fields =
      std::tuple{field("red", &PageColour::red), field("green", &PageColour::green),
                 field("blue", &PageColour::blue), field("alpha", &PageColour::alpha)};
};
void readArgument(Json& value, std::string_view key, PageColour& into);

// How many layers the page may say lie over the visualizer: its few are a backdrop and what
// stands on it.
inline constexpr std::size_t kVisualizerLayerLimit = 8;

// Where the page shows the visualizer and what it shows there. The window draws the picture over
// that box from the engine's frames, so a frame costs the page nothing: `live` while something
// plays (the chosen picture of what is heard), else the idle line. The picture is drawn at the
// size `drawing` into a bitmap of `bitmap`, which the box shows as the page shows a canvas's:
// stretched to fit, each device pixel taken from the nearest one. `veils` are the translucent
// backdrops the page shows above it, in order, and `covers` the boxes it draws above it, where
// the window leaves the page to be seen.
struct ShowVisualizer {
  static constexpr std::string_view name = "visualizer|show";
  using Reply = std::nullptr_t;
  PageBox box;
  PageSize drawing;
  PageSize bitmap;
  VisualizerPicture picture = VisualizerPicture::Spectrum;
  bool live = false;
  std::vector<PageColour> veils;
  std::vector<PageBox> covers;
  static constexpr auto fields = std::tuple{
      field("box", &ShowVisualizer::box),       field("drawing", &ShowVisualizer::drawing),
      field("bitmap", &ShowVisualizer::bitmap), field("picture", &ShowVisualizer::picture),
      field("live", &ShowVisualizer::live),     field("veils", &ShowVisualizer::veils),
      field("covers", &ShowVisualizer::covers)};
};

// Taken from the next track on; between track and album it changes at once.
struct SetLoudness {
  static constexpr std::string_view name = "media|loudness";
  using Reply = std::nullptr_t;
  LoudnessMode mode = LoudnessMode::Off;
  static constexpr auto fields = std::tuple{field("mode", &SetLoudness::mode)};
};

// One purr over whatever plays; answered when it has ended or failed.
struct PlayPurr {
  static constexpr std::string_view name = "purr|play";
  using Reply = std::nullptr_t;
  double volume = 0;  // 0 to 1
  static constexpr auto fields = std::tuple{field("volume", &PlayPurr::volume)};
};

// The page let go of an upload: its entry left the queue. Unknown ids are ignored, as one may
// have gone with a reload of the page already.
struct ReleaseUpload {
  static constexpr std::string_view name = "upload|release";
  using Reply = std::nullptr_t;
  int upload = 0;
  static constexpr auto fields = std::tuple{field("upload", &ReleaseUpload::upload)};
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  static constexpr auto fields =
      std::tuple{field("name", &FileFilter::name), field("extensions", &FileFilter::extensions)};
};
void readArgument(Json& value, std::string_view key, FileFilter& into);

struct OpenFiles {
  static constexpr std::string_view name = "dialog|open";
  using Reply = std::optional<std::vector<std::string>>;  // the paths picked; null when cancelled
  bool multiple = false;
  std::vector<FileFilter> filters;
  static constexpr auto fields =
      std::tuple{field("multiple", &OpenFiles::multiple, Presence::Optional),
                 field("filters", &OpenFiles::filters, Presence::Optional)};
};

struct OpenFolders {
  static constexpr std::string_view name = "dialog|folders";
  using Reply = std::optional<std::vector<std::string>>;  // the folders chosen; null when cancelled
  static constexpr std::tuple<> fields{};
};

// Asks where in the native save dialog and writes the entries there as an M3U8 playlist, whole
// or not at all; answers the path written, or null when the user cancelled.
struct SavePlaylist {
  static constexpr std::string_view name = "playlist|save";
  using Reply = std::optional<std::string>;
  std::vector<PlaylistItem> entries;
  static constexpr auto fields = std::tuple{field("entries", &SavePlaylist::entries)};
};

struct LoadStore {
  static constexpr std::string_view name = "store|load";
  using Reply = int;  // the store's resource id
  std::string path;
  bool autoSave = false;
  Json defaults = Json::object();
  // The most the file may hold, in bytes; a few megabytes when left out.
  std::optional<int> maxBytes;
  static constexpr auto fields =
      std::tuple{field("path", &LoadStore::path),
                 group("options", Presence::Optional,
                       field("autoSave", &LoadStore::autoSave, Presence::Optional),
                       field<JsonObject>("defaults", &LoadStore::defaults, Presence::Optional),
                       field("maxBytes", &LoadStore::maxBytes, Presence::Optional))};
};

struct GetStoreValue {
  static constexpr std::string_view name = "store|get";
  using Reply = std::tuple<Json, bool>;  // [value, whether the key exists]
  int rid = 0;
  std::string key;
  static constexpr auto fields =
      std::tuple{field("rid", &GetStoreValue::rid), field("key", &GetStoreValue::key)};
};

struct SetStoreValue {
  static constexpr std::string_view name = "store|set";
  using Reply = std::nullptr_t;
  int rid = 0;
  std::string key;
  Json value;
  static constexpr auto fields =
      std::tuple{field("rid", &SetStoreValue::rid), field("key", &SetStoreValue::key),
                 field("value", &SetStoreValue::value)};
};

struct SaveStore {
  static constexpr std::string_view name = "store|save";
  using Reply = std::nullptr_t;
  int rid = 0;
  static constexpr auto fields = std::tuple{field("rid", &SaveStore::rid)};
};

// The page's current entry and volume, for the desktop's media controls; what is heard they take
// from the engine.
struct ReportNowPlaying {
  static constexpr std::string_view name = "report_now_playing";
  using Reply = std::nullptr_t;
  NowPlaying nowPlaying;
  static constexpr auto fields = std::tuple{spread(&ReportNowPlaying::nowPlaying)};
};

// The program's own commands, answered by the logic.
using ProgramCall = std::variant<GetInitialCliRequest, ResolveAudioFiles>;
// The key-value store's operations, run in arrival order by one service.
using StoreCall = std::variant<LoadStore, GetStoreValue, SetStoreValue, SaveStore>;
// The kept analyses' lookups, answered off the main thread without decoding.
using KeptAnalysisCall = std::variant<KnownAnalyses, RecallPosition, LeavePosition>;
// The media engine's operations, carried out on its own thread in arrival order.
using MediaCall = std::variant<LoadMedia, SetNextMedia, PlayMedia, PauseMedia, SeekMedia,
                               SetMediaVolume, ShowAnalyserFrames, SetLoudness, PlayPurr>;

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
    ProgramCall, StoreCall, MediaCall, KeptAnalysisCall,
    std::variant<DecodeAudioFile, ReleaseUpload, OpenFiles, ResolveKeptFiles, ReportNowPlaying,
                 ShowVisualizer, ListAudioFiles, OpenFolders, SavePlaylist>>::type;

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

// Every command's arguments and reply as the page's types, in table order.
inline std::vector<PageCommand> pageCommandTypes() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return std::vector<PageCommand>{
        {std::string(std::variant_alternative_t<I, Call>::name),
         pageTypeOf<std::variant_alternative_t<I, Call>>(),
         pageTypeOf<typename std::variant_alternative_t<I, Call>::Reply>()}...};
  }
  (std::make_index_sequence<std::variant_size_v<Call>>());
}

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
