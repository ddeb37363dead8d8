#include "lib/playback_report.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorl {
namespace {

using Json = nlohmann::ordered_json;

// Far beyond any track, and small enough that microseconds of it fit in 64 bits.
constexpr double kLongestSeconds = 1e9;

const Json& member(const Json& object, const char* key) {
  if (!object.is_object()) throw std::invalid_argument("invalid args: expected an object");
  const auto found = object.find(key);
  if (found == object.end())
    throw std::invalid_argument(std::string("missing required key ") + key);
  return *found;
}

[[noreturn]] void mistyped(const char* key, const char* expected) {
  throw std::invalid_argument(std::string("invalid type for key ") + key + ": expected " +
                              expected);
}

// nlohmann would read true as 1, so the type is checked before the value is taken.
double number(const Json& object, const char* key, double most) {
  const auto& value = member(object, key);
  if (!value.is_number()) mistyped(key, "a number");
  const auto number = value.get<double>();
  if (!(number >= 0 && number <= most)) {
    throw std::invalid_argument(std::string("invalid value for key ") + key + ": expected 0 to " +
                                std::to_string(most));
  }
  return number;
}

double seconds(const Json& object, const char* key) { return number(object, key, kLongestSeconds); }

std::string text(const Json& object, const char* key) {
  const auto& value = member(object, key);
  if (!value.is_string()) mistyped(key, "a string");
  return value.get<std::string>();
}

PlaybackStatus status(const Json& object) {
  const auto name = text(object, "status");
  if (name == "playing") return PlaybackStatus::Playing;
  if (name == "paused") return PlaybackStatus::Paused;
  if (name == "stopped") return PlaybackStatus::Stopped;
  throw std::invalid_argument("invalid value for key status: " + name);
}

std::optional<ReportedTrack> track(const Json& object) {
  const auto& value = member(object, "track");
  if (value.is_null()) return std::nullopt;
  if (!value.is_object()) mistyped("track", "an object or null");
  ReportedTrack track{text(value, "id"), text(value, "title"), text(value, "path"),
                      seconds(value, "duration")};
  if (!isObjectPath(track.id)) throw std::invalid_argument("invalid value for key id: " + track.id);
  return track;
}

}  // namespace

void from_json(const Json& json, PlaybackReport& report) {
  report.status = status(json);
  report.track = track(json);
  report.position = seconds(json, "position");
  report.volume = number(json, "volume", 1);
  const auto& seeked = member(json, "seeked");
  if (!seeked.is_boolean()) mistyped("seeked", "a boolean");
  report.seeked = seeked.get<bool>();
}

Result<PlaybackReport> decodePlaybackReport(const Json& args) {
  try {
    return args.get<PlaybackReport>();
  } catch (const std::exception& error) {
    return Error{error.what()};
  }
}

std::int64_t toMicroseconds(double seconds) { return std::llround(seconds * 1e6); }

std::int64_t positionAfter(const PlaybackReport& report, std::chrono::microseconds elapsed) {
  auto position = toMicroseconds(report.position);
  if (report.status == PlaybackStatus::Playing) position += elapsed.count();
  if (report.track && report.track->duration > 0) {
    position = std::min(position, toMicroseconds(report.track->duration));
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
    if (!word && !(c == '/' && previous != '/')) return false;
    previous = c;
  }
  return true;
}

}  // namespace quorl
