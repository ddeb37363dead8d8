#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/argument_reading.h"
#include "lib/json.h"

#include "lib/result.h"

namespace quorl {

// Playback as the desktop's media controls show it, from its two owners: the engine tells what is
// heard (EngineState), the page what it has current in its queue (NowPlaying).

enum class PlaybackStatus { Playing, Paused, Stopped };

// The page's current queue entry as the desktop's media controls show it.
struct ReportedTrack {
  std::string id;  // a D-Bus object path standing for the entry
  std::string title;
  std::string path;  // the file on this machine; empty for files the page was handed directly
  // What the file's tags say, each empty or 0 while unknown; optional in the report.
  std::string artist;
  std::string album;
  int trackNumber = 0;
  std::string cover;  // the track's cover kept by the host; others are not shown

  friend bool operator==(const ReportedTrack&, const ReportedTrack&) = default;
};

// What only the page knows: the entry it has current, and the volume it keeps as a preference.
// The page sends it whenever either changes.
struct NowPlaying {
  std::optional<ReportedTrack> track;
  double volume = 0;  // 0 to 1

  friend bool operator==(const NowPlaying&, const NowPlaying&) = default;
};

// What the audio engine last told of the track it plays.
struct EngineState {
  bool loaded = false;  // a track is loaded and has not failed
  bool paused = true;
  double position = 0;  // seconds
  std::optional<double> duration;
  bool seeked = false;  // this state follows a seek

  friend bool operator==(const EngineState&, const EngineState&) = default;
};

// Whether the engine's track is being heard: loaded, not failed, and neither paused nor stalled.
bool isHeard(const EngineState& engine);

// What the desktop calls the player's status: stopped without a current entry, or paused at the
// start, where a play would begin.
PlaybackStatus statusOf(const NowPlaying& page, const EngineState& engine);

// The engine's position `elapsed` after it told it, in microseconds: it advances only while
// playing, and not past the end of a track whose duration is known.
std::int64_t positionAfter(const EngineState& engine, std::chrono::microseconds elapsed);

// The page's report as a command's arguments, member by member (see argument_reading.h): a
// missing or mistyped key, a value out of range or a track id that is no object path throws.
void readArgument(Json& value, std::string_view key, ReportedTrack& into);
void readArgument(Json& value, std::string_view key, NowPlaying& into);

std::int64_t toMicroseconds(double seconds);

// D-Bus's object path grammar: "/", or "/"-separated non-empty runs of [A-Za-z0-9_].
bool isObjectPath(std::string_view text);

}  // namespace quorl
