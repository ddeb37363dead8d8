/*
 * Reads playback reports out of JSON, refusing malformed ones with ArgumentError, and derives what
 * is playing and where from them. The readArgument overloads nest: a report takes in its status
 * and track, and numbers are range-checked right after they are read. withEngineState then lets
 * the engine's state override a report's, while positionAfter moves a report's position on by
 * elapsed time; both leave the caller's report unchanged.
 */
#include "lib/playback_report.h"

#include <algorithm>
#include <cmath>

namespace quorl {
namespace {

// Far beyond any track, and small enough that microseconds of it fit in 64 bits.
constexpr double kLongestSeconds = 1e9;

// Both ends are allowed. The test is negated so that NaN, which fails every comparison, is refused
// too.
void checkRange(double value, std::string_view key, double most) {
  if (!(value >= 0 && value <= most)) {
    throw ArgumentError("invalid value for key " + std::string(key) + ": expected 0 to " +
                        std::to_string(most));
  }
}

}  // namespace

// Names must match exactly, including case; on an unknown one `into` keeps its old value.
void readArgument(Json& value, std::string_view key, PlaybackStatus& into) {
  std::string name;
  readArgument(value, key, name);
  if (name == "playing") {
    into = PlaybackStatus::Playing;
  } else if (name == "paused") {
    into = PlaybackStatus::Paused;
  } else if (name == "stopped") {
    into = PlaybackStatus::Stopped;
  } else {
    throw ArgumentError("invalid value for key " + std::string(key) + ": " + name);
  }
}

// Fields are filled in one after another, so a throw can leave `into` partly written.
void readArgument(Json& value, std::string_view key, ReportedTrack& into) {
  if (!value.is_object()) invalidArgument(key, "an object or null");
  takeArgument(value, "id", into.id);
  takeArgument(value, "title", into.title);
  takeArgument(value, "path", into.path);
  takeArgument(value, "duration", into.duration);
  checkRange(into.duration, "duration", kLongestSeconds);
  takeArgument(value, "artist", into.artist, Presence::Optional);
  takeArgument(value, "album", into.album, Presence::Optional);
  takeArgument(value, "trackNumber", into.trackNumber, Presence::Optional);
  takeArgument(value, "cover", into.cover, Presence::Optional);
  if (!isObjectPath(into.id)) throw ArgumentError("invalid value for key id: " + into.id);
}

void readArgument(Json& value, std::string_view key, PlaybackReport& into) {
  if (!value.is_object()) invalidArgument(key, "an object");
  takeArgument(value, "status", into.status);
  takeArgument(value, "track", into.track);
  takeArgument(value, "position", into.position);
  checkRange(into.position, "position", kLongestSeconds);
  takeArgument(value, "volume", into.volume);
  checkRange(into.volume, "volume", 1);
  takeArgument(value, "seeked", into.seeked);
}

// Rounds to the nearest microsecond. The longest accepted time, 1e9 seconds, gives 1e15, well
// inside 64 bits.
std::int64_t toMicroseconds(double seconds) { return std::llround(seconds * 1e6); }

// Playing from 10.5 s with 2 s elapsed gives 12,500,000, or 12,000,000 if the track lasts 12 s;
// paused, it stays at 10,500,000. A duration of 0 sets no upper limit.
std::int64_t positionAfter(const PlaybackReport& report, std::chrono::microseconds elapsed) {
  auto position = toMicroseconds(report.position);
  if (report.status == PlaybackStatus::Playing) position += elapsed.count();
  if (report.track && report.track->duration > 0) {
    position = std::min(position, toMicroseconds(report.track->duration));
  }
  return position;
}

// Accepts "/" and "/a/b_1", but not "", "a", "/a/" or "/a//b". The root is the one path that may
// end in a slash, hence its separate test.
bool isObjectPath(std::string_view text) {
  if (text == "/") return true;
  if (text.empty() || text.front() != '/' || text.back() == '/') return false;
  char previous = '\0';
  for (const char c : text) {
    const bool word =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!word && !(c == '/' && previous != '/')) return false;
    previous = c;
  }
  return true;
}

bool isHeard(const EngineState& engine) { return engine.loaded && !engine.paused; }

// Without a track the report comes back as it was. An engine that is not heard turns Playing into
// Paused but leaves Stopped alone, so a stop is not reported as a pause.
PlaybackReport withEngineState(PlaybackReport report, const EngineState& engine) {
  if (!report.track) return report;
  if (isHeard(engine)) {
    report.status = PlaybackStatus::Playing;
  } else if (report.status == PlaybackStatus::Playing) {
    report.status = PlaybackStatus::Paused;
  }
  report.position = engine.position;
  report.seeked = engine.seeked;
  return report;
}

}  // namespace quorl
