#pragma once

// Every event the host sends the page over the bridge, written once: its name and its payload as a
// record described key by key. The host sends only these records (Shell::emit takes an Event), and
// the page's types for its listeners, with a check of each payload, are generated from the same
// descriptions (pageEventTypes), so a listener with a wrong name or payload shape does not compile.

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
#include "lib/launch_request.h"
#include "lib/page_types.h"
#include "lib/page_values.h"

namespace quorl::event {

// The engine's state with each of its events, which the page reads as a media element's. Each
// carries the serial of the load (or of the next track run into) it belongs to.
struct Media {
  static constexpr std::string_view name = "media";
  std::string type;
  int serial = 0;
  // What was asked: a track asked to play stays unpaused while it stands still.
  bool paused = true;
  // Asked to play and not moving (a "waiting" event says it stopped, a "playing" one that it
  // moves again): nothing is heard, though a pause still has to be asked for.
  bool stalled = false;
  bool ended = false;
  bool seeking = false;
  double currentTime = 0;
  std::optional<double> duration;
  std::optional<std::string> error;
  static constexpr auto fields = std::tuple{
      field("type", &Media::type),
      field("serial", &Media::serial),
      field("paused", &Media::paused),
      field("stalled", &Media::stalled),
      field("ended", &Media::ended),
      field("seeking", &Media::seeking),
      field("currentTime", &Media::currentTime),
      field("duration", &Media::duration),
      field("error", &Media::error, Presence::Optional),
  };
};

// Files dragged onto the window, and when they leave it.
struct FileDrag {
  static constexpr std::string_view name = "file-drag";
  bool over = false;
  static constexpr auto fields = std::tuple{field("over", &FileDrag::over)};
};

struct DroppedFile {
  std::string path;  // absolute
  std::string type;  // the media type its name suggests
  static constexpr auto fields =
      std::tuple{field("path", &DroppedFile::path), field("type", &DroppedFile::type)};
};

// Files dropped on the window, each with its path.
struct DroppedFiles {
  static constexpr std::string_view name = "dropped-files";
  std::vector<DroppedFile> files;
  static constexpr auto fields = std::tuple{field("files", &DroppedFiles::files)};
};

// What one "list_audio_files" request found since its last event, in order; the last event of a
// request is `done` and tells what was left out.
struct ListedFiles {
  static constexpr std::string_view name = "listed-files";
  int listing = 0;
  std::vector<CliAudioFile> files;
  bool done = false;
  // Entries and files left out as outside the scope, missing or not audio.
  int skipped = 0;
  // The request named more files than it may add; the rest were left out.
  bool capped = false;
  // A sentence for each playlist that could not be read.
  std::vector<std::string> problems;
  static constexpr auto fields = std::tuple{
      field("listing", &ListedFiles::listing), field("files", &ListedFiles::files),
      field("done", &ListedFiles::done),       field("skipped", &ListedFiles::skipped),
      field("capped", &ListedFiles::capped),   field("problems", &ListedFiles::problems)};
};

// What the desktop's media controls ask of the player.
enum class PlainControlType { Toggle, Play, Pause, Stop, Next, Previous };

// The items of the window's menu that the page carries out.
enum class MenuCommandType { OpenFiles, OpenFolder, SavePlaylist };

}  // namespace quorl::event

namespace quorl {

template <>
struct LiteralsOf<event::MenuCommandType> {
  static constexpr std::array<std::string_view, 3> value = {"open-files", "open-folder",
                                                            "save-playlist"};
};

template <>
struct LiteralsOf<event::PlainControlType> {
  static constexpr std::array<std::string_view, 6> value = {"toggle", "play", "pause",
                                                            "stop",   "next", "previous"};
};

}  // namespace quorl

namespace quorl::event {

struct PlainControl {
  PlainControlType type = PlainControlType::Toggle;
  static constexpr auto fields = std::tuple{field("type", &PlainControl::type)};
};
// Forward or back from where it stands.
struct SkipControl {
  static constexpr std::string_view tag = "skip";
  double seconds = 0;
  static constexpr auto fields = std::tuple{field("seconds", &SkipControl::seconds)};
};
// To a position in the track the desktop names, by its object path.
struct SeekControl {
  static constexpr std::string_view tag = "seek";
  std::string trackId;
  double seconds = 0;
  static constexpr auto fields =
      std::tuple{field("trackId", &SeekControl::trackId), field("seconds", &SeekControl::seconds)};
};
struct VolumeControl {
  static constexpr std::string_view tag = "volume";
  double value = 0;
  static constexpr auto fields = std::tuple{field("value", &VolumeControl::value)};
};
// The files asked for since the last open, together.
struct OpenControl {
  static constexpr std::string_view tag = "open";
  std::vector<std::string> paths;
  static constexpr auto fields = std::tuple{field("paths", &OpenControl::paths)};
};

struct MediaControl {
  static constexpr std::string_view name = "media-control";
  std::variant<PlainControl, SkipControl, SeekControl, VolumeControl, OpenControl> control;
  static constexpr auto fields = std::tuple{spread(&MediaControl::control)};
};

// A later launch's request, forwarded to the running player.
struct LaunchRequest {
  static constexpr std::string_view name = "cli-request";
  CliRequest request;
  static constexpr auto fields = std::tuple{spread(&LaunchRequest::request)};
};

// An item of the window's menu was chosen.
struct MenuCommand {
  static constexpr std::string_view name = "menu-command";
  MenuCommandType command = MenuCommandType::OpenFiles;
  static constexpr auto fields = std::tuple{field("command", &MenuCommand::command)};
};

using Event = std::variant<Media, FileDrag, DroppedFiles, MediaControl, LaunchRequest, ListedFiles,
                           MenuCommand>;

// The event's name and its payload as the page receives it.
inline std::pair<std::string_view, Json> pageEvent(const Event& event) {
  return std::visit(
      [](const auto& one) {
        return std::pair<std::string_view, Json>{std::decay_t<decltype(one)>::name,
                                                 toPageJson(one)};
      },
      event);
}

// Every event's payload as the page's types, in table order.
inline std::vector<PageEvent> pageEventTypes() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return std::vector<PageEvent>{{std::string(std::variant_alternative_t<I, Event>::name),
                                   pageTypeOf<std::variant_alternative_t<I, Event>>()}...};
  }
  (std::make_index_sequence<std::variant_size_v<Event>>());
}

}  // namespace quorl::event
