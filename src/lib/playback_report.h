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

enum class PlaybackStatus { Playing, Paused, Stopped };

// The page's current queue entry as the desktop's media controls show it.
struct ReportedTrack {
  std::string id;  // a D-Bus object path standing for the entry
  std::string title;
  std::string path;     // the file on this machine; empty for files the page was handed directly
  double duration = 0;  // seconds; 0 while unknown
  // What the file's tags say, each empty or 0 while unknown; optional in the report.
  std::string artist;
  std::string album;
  int trackNumber = 0;
  std::string cover;  // the track's cover kept by the host; others are not shown

  friend bool operator==(const ReportedTrack&, const ReportedTrack&) = default;
};

// What the page reports of its playback at each change of state. The page owns that state; the
// host keeps only the latest report, to answer the desktop between reports.
struct PlaybackReport {
  PlaybackStatus status = PlaybackStatus::Stopped;
  std::optional<ReportedTrack> track;
  double position = 0;  // seconds, at the moment of the report
  double volume = 0;    // 0 to 1
  bool seeked = false;  // the position moved by a seek, not by playing

  friend bool operator==(const PlaybackReport&, const PlaybackReport&) = default;
};

// What the audio engine last reported of the track it plays.
struct EngineState {
  bool loaded = false;  // a track is loaded and has not failed
  bool paused = true;
  double position = 0;  // seconds
  bool seeked = false;  // this state follows a seek
};

// Whether the engine's track is being heard: loaded, not failed, and neither paused nor stalled.
bool isHeard(const EngineState& engine);

// The report the desktop sees: the page's track, titles and volume, with the engine's position
// and playing state, which are what is heard, whenever the page has a track.
PlaybackReport withEngineState(PlaybackReport report, const EngineState& engine);

// The page's report as a command's arguments, member by member (see argument_reading.h): a
// missing or mistyped key, a value out of range or a track id that is no object path throws.
void readArgument(Json& value, std::string_view key, PlaybackStatus& into);
void readArgument(Json& value, std::string_view key, ReportedTrack& into);
void readArgument(Json& value, std::string_view key, PlaybackReport& into);

// The position `elapsed` after the report, in microseconds: it advances only while playing, and
// not past the end of a track whose duration is known.
std::int64_t positionAfter(const PlaybackReport& report, std::chrono::microseconds elapsed);

std::int64_t toMicroseconds(double seconds);

// D-Bus's object path grammar: "/", or "/"-separated non-empty runs of [A-Za-z0-9_].
bool isObjectPath(std::string_view text);

}  // namespace quorl
