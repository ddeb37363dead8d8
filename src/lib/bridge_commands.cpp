/*
 * Turns a JSON message from the page into one typed Call, or an Error saying why it was refused.
 * decodeMessage checks nesting, token and command name in that order, then decodeCall checks that
 * the page may call the command, and decodeNamed picks the matching record of the variant. The
 * record's members are read through the readArgument overloads, and finish() then checks or clamps
 * ranges. Readers refuse by throwing ArgumentError, which decodeCall turns into an Error, so they
 * have to run beneath it.
 */
#include "lib/bridge_commands.h"

#include <algorithm>

#include "lib/argument_reading.h"
#include "lib/json_nesting.h"
#include "lib/secret.h"
#include "lib/text.h"

namespace quorl {

namespace {

// An enumeration by the name the page writes for it.
template <Literals Enumeration>
void readLiteral(Json& value, std::string_view key, Enumeration& into) {
  std::string name;
  readArgument(value, key, name);
  const auto& names = LiteralsOf<Enumeration>::value;
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) {
    throw ArgumentError("invalid value for key " + std::string(key) + ": " + name);
  }
  // The position in the list becomes the enumerator's value, so the names must stand in the
  // enumeration's order, counted from 0 without gaps.
  into = static_cast<Enumeration>(found - names.begin());
}

}  // namespace

void readArgument(Json& value, std::string_view key, LoudnessMode& into) {
  readLiteral(value, key, into);
}

void readArgument(Json& value, std::string_view key, VisualizerPicture& into) {
  readLiteral(value, key, into);
}

void readArgument(Json& value, std::string_view key, PlaylistItem& into) {
  if (!value.is_object()) invalidArgument(key, "{path, duration?, artist?, title}");
  readFields(value, into);
}

}  // namespace quorl

namespace quorl::command {

void readArgument(Json& value, std::string_view key, FileFilter& into) {
  if (!value.is_object()) invalidArgument(key, "{name, extensions}");
  readFields(value, into);
}

// {path} or {upload}, exactly one.
void readArgument(Json& args, std::string_view, MediaSource& into) {
  const bool byPath = args.contains("path");
  // Equal answers mean both members or neither, and either case is refused.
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

// Past any window's size, a box is a mistake rather than a place.
constexpr double kLargestPageLength = 100000;

void readArgument(Json& value, std::string_view key, PageBox& into) {
  if (!value.is_object()) invalidArgument(key, "{x, y, width, height, radius}");
  readFields(value, into);
  const auto within = [](double length) { return length >= 0 && length <= kLargestPageLength; };
  // The position may be negative, as a box can lie partly off the page, but lengths may not: x =
  // -50 passes and width = -1 is refused.
  if (std::abs(into.x) > kLargestPageLength || std::abs(into.y) > kLargestPageLength ||
      !within(into.width) || !within(into.height) || !within(into.radius)) {
    invalidArgument(key, "a box within the page");
  }
}

void readArgument(Json& value, std::string_view key, PageSize& into) {
  if (!value.is_object()) invalidArgument(key, "{width, height}");
  readFields(value, into);
  const auto within = [](double length) { return length >= 0 && length <= kLargestPageLength; };
  if (!within(into.width) || !within(into.height)) invalidArgument(key, "a size within the page");
}

void readArgument(Json& value, std::string_view key, PageColour& into) {
  if (!value.is_object()) invalidArgument(key, "{red, green, blue, alpha}");
  readFields(value, into);
  // Colour channels run to 255 while alpha runs to 1, so an alpha of 128 is refused rather than
  // scaled.
  const auto channel = [](double v) { return v >= 0 && v <= 255; };
  if (!channel(into.red) || !channel(into.green) || !channel(into.blue) || into.alpha < 0 ||
      into.alpha > 1) {
    invalidArgument(key, "channels from 0 to 255 and an alpha from 0 to 1");
  }
}

void readArgument(Json& value, std::string_view key, FollowingMedia& into) {
  if (!value.is_object()) invalidArgument(key, "{path or upload, serial}");
  readFields(value, into);
}

namespace {

// The message in finish() below spells out both bounds, so change them together.
constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 384000;

// What a record checks or settles once its members are read: ranges its types cannot say.
template <class Command>
void finish(Command&) {}

// An overload for a record is preferred to the empty template above. It has to be declared before
// decodeNamed, or the template would be chosen silently and the check would not run.
void finish(DecodeAudioFile& call) {
  // A missing rate passes and stays unset.
  if (call.sampleRate && (*call.sampleRate < kMinSampleRate || *call.sampleRate > kMaxSampleRate)) {
    throw ArgumentError("invalid sampleRate: expected a whole number of hertz from 8000 to 384000");
  }
}

void finish(SeekMedia& call) {
  if (call.seconds < 0) invalidArgument("seconds", "a number of seconds, not negative");
}

// Volumes are clamped rather than refused: a slider's value may stray a rounding step outside.
void finish(SetMediaVolume& call) { call.volume = std::clamp(call.volume, 0.0, 1.0); }
void finish(PlayPurr& call) { call.volume = std::clamp(call.volume, 0.0, 1.0); }

void finish(ShowVisualizer& call) {
  // The limit holds for each list on its own, not for their sum.
  if (call.veils.size() > kVisualizerLayerLimit || call.covers.size() > kVisualizerLayerLimit) {
    invalidArgument("covers", "at most " + std::to_string(kVisualizerLayerLimit) + " layers");
  }
}

// Tries the variant's records one after another, starting at I, until a name matches. The end is
// reached when a name is allowed but no record bears it. `if constexpr` is needed there, because
// the variant has no alternative at that index to compile.
template <std::size_t I = 0>
Result<Call> decodeNamed(std::string_view name, Json& args) {
  if constexpr (I == std::variant_size_v<Call>) {
    return Error{"command " + std::string(name) + " not allowed"};
  } else {
    using Command = std::variant_alternative_t<I, Call>;
    if (name != Command::name) return decodeNamed<I + 1>(name, args);
    Command call;
    readFields(args, call);
    finish(call);
    return Call(std::move(call));
  }
}

}  // namespace

// `args` is taken by value because the readers receive it as changeable and may take its contents
// over.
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
  // Parsing without exceptions gives a discarded value for malformed text. That is no object, so
  // member() finds nothing and the message is refused at the token check.
  auto message = Json::parse(replaceLoneSurrogateEscapes(toValidUtf8(json)), nullptr, false);
  const auto member = [&](const char* key) -> Json* {
    const auto found = message.is_object() ? message.find(key) : message.end();
    return found == message.end() ? nullptr : &*found;
  };
  const Json* token = member("token");
  // Checked before the command or its arguments are looked at, so a caller without the token gets
  // the same answer whatever it asks for.
  if (!token || !token->is_string() ||
      !sameSecret(token->get_ref<const std::string&>(), frameToken)) {
    return Error{"refused: the caller is not the page's top frame"};
  }
  const Json* name = member("cmd");
  if (!name || !name->is_string()) return Error{"invalid message: expected {cmd, args}"};
  // Moved out rather than copied: handlers take their arguments over.
  Json* args = member("args");
  // The name still refers into `message`, which is fine as only the separate "args" member is
  // moved out. Missing arguments count as {}, but an explicit null is refused by decodeCall as not
  // being an object.
  return decodeCall(name->get_ref<const std::string&>(), args ? std::move(*args) : Json::object());
}

}  // namespace quorl::command
