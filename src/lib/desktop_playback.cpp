/*
 * Turns the page's JSON report into checked records and combines them with the engine's last state
 * into the status and position shown by media controls. Reading throws on a bad value, while the
 * calculations after it cannot fail. No state is kept here: each result depends on the arguments
 * alone.
 */
#include "lib/desktop_playback.h"

#include <algorithm>
#include <cmath>

namespace quorl {

void readArgument(Json& value, std::string_view key, ReportedTrack& into) {
  if (!value.is_object()) invalidArgument(key, "an object or null");
  takeArgument(value, "id", into.id);
  takeArgument(value, "title", into.title);
  takeArgument(value, "path", into.path);
  takeArgument(value, "artist", into.artist, Presence::Optional);
  takeArgument(value, "album", into.album, Presence::Optional);
  takeArgument(value, "trackNumber", into.trackNumber, Presence::Optional);
  takeArgument(value, "cover", into.cover, Presence::Optional);
  if (!isObjectPath(into.id)) throw ArgumentError("invalid value for key id: " + into.id);
}

void readArgument(Json& value, std::string_view key, NowPlaying& into) {
  if (!value.is_object()) invalidArgument(key, "an object");
  takeArgument(value, "track", into.track);
  takeArgument(value, "volume", into.volume);
  // Negated so that NaN, which fails both comparisons, is refused too.
  if (!(into.volume >= 0 && into.volume <= 1)) {
    throw ArgumentError("invalid value for key volume: expected 0 to 1");
  }
}

bool isHeard(const EngineState& engine) { return engine.loaded && !engine.paused; }

PlaybackStatus statusOf(const NowPlaying& page, const EngineState& engine) {
  if (!page.track) return PlaybackStatus::Stopped;
  if (isHeard(engine)) return PlaybackStatus::Playing;
  // Reached when the engine is paused or has nothing loaded: at 12.5 seconds that is Paused, at 0
  // Stopped.
  return engine.position > 0 ? PlaybackStatus::Paused : PlaybackStatus::Stopped;
}

std::int64_t toMicroseconds(double seconds) { return std::llround(seconds * 1e6); }

std::int64_t positionAfter(const EngineState& engine, std::chrono::microseconds elapsed) {
  auto position = toMicroseconds(engine.position);
  if (isHeard(engine)) position += elapsed.count();
  // An unknown or zero duration sets no bound. With 180 seconds known, 179.5 plus 2 elapsed gives
  // 180000000, not 181500000.
  if (engine.duration && *engine.duration > 0) {
    position = std::min(position, toMicroseconds(*engine.duration));
  }
  return position;
}

bool isObjectPath(std::string_view text) {
  if (text == "/") return true;
  if (text.empty() || text.front() != '/' || text.back() == '/') return false;
  char previous = '\0';
  for (const char c : text) {
    const bool word =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    // A slash may not follow another, so "/a//b" fails at its second one.
    if (!word && !(c == '/' && previous != '/')) return false;
    previous = c;
  }
  return true;
}

}  // namespace quorl
