#include "lib/bridge_commands.h"

#include <algorithm>

#include "lib/argument_reading.h"
#include "lib/json_nesting.h"
#include "lib/secret.h"
#include "lib/text.h"

namespace quorl::command {

void readArgument(Json& value, std::string_view key, FileFilter& into) {
  if (!value.is_object()) invalidArgument(key, "{name, extensions}");
  takeArgument(value, "name", into.name);
  takeArgument(value, "extensions", into.extensions);
}

// {path} or {upload}, exactly one.
void readArgument(Json& args, std::string_view, MediaSource& into) {
  const bool byPath = args.contains("path");
  if (byPath == args.contains("upload")) {
    throw ArgumentError("invalid source: expected either path or upload");
  }
  if (byPath) {
    takeArgument(args, "path", into.path);
    if (into.path.empty() || into.path.front() != '/') {
      throw ArgumentError("invalid path: expected an absolute path");
    }
  } else {
    takeArgument(args, "upload", into.upload.emplace());
  }
}

namespace {

constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 384000;

void from_json(Json&, GetInitialCliRequest&) {}

void from_json(Json& args, ResolveAudioFiles& call) {
  takeArgument(args, "paths", call.paths);
  takeArgument(args, "cwd", call.cwd);
}

void from_json(Json& args, DecodeAudioFile& call) {
  readArgument(args, "args", call.source);
  takeArgument(args, "sampleRate", call.sampleRate, Presence::Optional);
  if (call.sampleRate && (*call.sampleRate < kMinSampleRate || *call.sampleRate > kMaxSampleRate)) {
    throw ArgumentError("invalid sampleRate: expected a whole number of hertz from 8000 to 384000");
  }
}

void from_json(Json& args, LoadMedia& call) {
  readArgument(args, "args", call.source);
  takeArgument(args, "serial", call.serial);
}

void from_json(Json&, PlayMedia&) {}
void from_json(Json&, PauseMedia&) {}

void from_json(Json& args, SeekMedia& call) {
  takeArgument(args, "seconds", call.seconds);
  if (call.seconds < 0) invalidArgument("seconds", "a number of seconds, not negative");
}

// Volumes are clamped rather than refused: a slider's value may stray a rounding step outside.
double volumeOf(Json& args) {
  double volume = 0;
  takeArgument(args, "volume", volume);
  return std::clamp(volume, 0.0, 1.0);
}

void from_json(Json& args, SetMediaVolume& call) { call.volume = volumeOf(args); }
void from_json(Json& args, PlayPurr& call) { call.volume = volumeOf(args); }

void from_json(Json& args, ShowAnalyserFrames& call) {
  takeArgument(args, "visible", call.visible);
}

void from_json(Json& args, ReleaseUpload& call) { takeArgument(args, "upload", call.upload); }

void from_json(Json& args, OpenFiles& call) {
  takeArgument(args, "multiple", call.multiple, Presence::Optional);
  takeArgument(args, "filters", call.filters, Presence::Optional);
}

void from_json(Json& args, LoadStore& call) {
  takeArgument(args, "path", call.path);
  const auto options = args.find("options");
  if (options == args.end()) return;
  if (!options->is_object()) invalidArgument("options", "an object");
  takeArgument(*options, "autoSave", call.autoSave, Presence::Optional);
  takeArgument(*options, "defaults", call.defaults, Presence::Optional);
  if (!call.defaults.is_object()) invalidArgument("defaults", "an object");
}

void from_json(Json& args, ReportPlaybackState& call) { readArgument(args, "args", call.report); }

void from_json(Json& args, GetStoreValue& call) {
  takeArgument(args, "rid", call.rid);
  takeArgument(args, "key", call.key);
}

void from_json(Json& args, SetStoreValue& call) {
  takeArgument(args, "rid", call.rid);
  takeArgument(args, "key", call.key);
  takeArgument(args, "value", call.value);
}

void from_json(Json& args, SaveStore& call) { takeArgument(args, "rid", call.rid); }

template <std::size_t I = 0>
Result<Call> decodeNamed(std::string_view name, Json& args) {
  if constexpr (I == std::variant_size_v<Call>) {
    return Error{"command " + std::string(name) + " not allowed"};
  } else {
    using Command = std::variant_alternative_t<I, Call>;
    if (name != Command::name) return decodeNamed<I + 1>(name, args);
    Command call;
    from_json(args, call);
    return Call(std::move(call));
  }
}

}  // namespace

Result<Call> decodeCall(std::string_view name, Json args) {
  if (!pageMayCall(name)) return Error{"command " + std::string(name) + " not allowed"};
  if (!args.is_object()) return Error{"invalid args: expected an object"};
  try {
    return decodeNamed(name, args);
  } catch (const ArgumentError& error) {
    return Error{error.what()};
  }
}

Result<Call> decodeMessage(std::string_view json, std::string_view frameToken) {
  // One level for the message itself around its arguments.
  if (!textWithinNestingLimit(json, kArgumentNestingLimit + 1)) {
    return Error{"invalid args: nested more than " + std::to_string(kArgumentNestingLimit) +
                 " levels deep"};
  }
  auto message = Json::parse(replaceLoneSurrogateEscapes(toValidUtf8(json)), nullptr, false);
  const auto member = [&](const char* key) -> Json* {
    const auto found = message.is_object() ? message.find(key) : message.end();
    return found == message.end() ? nullptr : &*found;
  };
  const Json* token = member("token");
  if (!token || !token->is_string() ||
      !sameSecret(token->get_ref<const std::string&>(), frameToken)) {
    return Error{"refused: the caller is not the page's top frame"};
  }
  const Json* name = member("cmd");
  if (!name || !name->is_string()) return Error{"invalid message: expected {cmd, args}"};
  // Moved out rather than copied: handlers take their arguments over.
  Json* args = member("args");
  return decodeCall(name->get_ref<const std::string&>(), args ? std::move(*args) : Json::object());
}

}  // namespace quorl::command
