#include "lib/bridge_commands.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace quorl::command {
namespace {

constexpr double kMinSampleRate = 8000;
constexpr double kMaxSampleRate = 384000;

// Thrown only inside this file, by the readers below, and caught by decodeCall.
struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void invalid(std::string_view key, std::string_view expected) {
  throw ArgumentError("invalid type for key " + std::string(key) + ": expected " +
                      std::string(expected));
}

void read(Json& value, std::string_view key, std::string& into) {
  if (!value.is_string()) invalid(key, "a string");
  into = std::move(value.get_ref<std::string&>());
}

void read(Json& value, std::string_view key, bool& into) {
  if (!value.is_boolean()) invalid(key, "a boolean");
  into = value.get<bool>();
}

// Every whole number the page sends here counts something or names a resource, so it is exact and
// not negative: 1.5 is refused rather than cut to 1, and 4294967297 rather than wrapped to 1.
// The page's numbers have no integer type, so 48000.0 is 48000.
void read(Json& value, std::string_view key, int& into) {
  constexpr auto kMax = std::numeric_limits<int>::max();
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(kMax)) invalid(key, "an int");
    into = static_cast<int>(value.get<std::uint64_t>());
    return;
  }
  if (value.is_number_integer()) invalid(key, "a whole number not below 0");
  if (!value.is_number_float()) invalid(key, "a whole number");
  const double number = value.get<double>();
  if (!(number >= 0 && number <= kMax) || number != std::floor(number)) {
    invalid(key, "a whole number not below 0");
  }
  into = static_cast<int>(number);
}

void read(Json& value, std::string_view, Json& into) { into = std::move(value); }

void read(Json& value, std::string_view key, FileFilter& into);

template <class T>
void read(Json& value, std::string_view key, std::vector<T>& into) {
  if (!value.is_array()) invalid(key, "an array");
  into.reserve(value.size());
  for (auto& item : value) read(item, key, into.emplace_back());
}

enum class Presence { Required, Optional };

// Takes the member `key` of `object` into `into`; an optional one that is missing leaves `into`
// as it was.
template <class T>
void take(Json& object, std::string_view key, T& into, Presence presence = Presence::Required) {
  const auto found = object.find(key);
  if (found == object.end()) {
    if (presence == Presence::Optional) return;
    throw ArgumentError("missing required key " + std::string(key));
  }
  read(*found, key, into);
}

void read(Json& value, std::string_view key, FileFilter& into) {
  if (!value.is_object()) invalid(key, "{name, extensions}");
  take(value, "name", into.name);
  take(value, "extensions", into.extensions);
}

void from_json(Json&, GetInitialCliRequest&) {}

void from_json(Json& args, ResolveAudioFiles& call) {
  take(args, "paths", call.paths);
  take(args, "cwd", call.cwd);
}

void from_json(Json& args, DecodeAudioFile& call) {
  take(args, "path", call.path);
  take(args, "sampleRate", call.sampleRate);
  if (call.path.empty() || call.path.front() != '/') {
    throw ArgumentError("invalid path: expected an absolute path");
  }
  if (call.sampleRate < kMinSampleRate || call.sampleRate > kMaxSampleRate) {
    throw ArgumentError("invalid sampleRate: expected a whole number of hertz from 8000 to 384000");
  }
}

void from_json(Json& args, OpenFiles& call) {
  take(args, "multiple", call.multiple, Presence::Optional);
  take(args, "filters", call.filters, Presence::Optional);
}

void from_json(Json& args, LoadStore& call) {
  take(args, "path", call.path);
  const auto options = args.find("options");
  if (options == args.end()) return;
  if (!options->is_object()) invalid("options", "an object");
  take(*options, "autoSave", call.autoSave, Presence::Optional);
  take(*options, "defaults", call.defaults, Presence::Optional);
  if (!call.defaults.is_object()) invalid("defaults", "an object");
}

void from_json(Json& args, GetStoreValue& call) {
  take(args, "rid", call.rid);
  take(args, "key", call.key);
}

void from_json(Json& args, SetStoreValue& call) {
  take(args, "rid", call.rid);
  take(args, "key", call.key);
  take(args, "value", call.value);
}

void from_json(Json& args, SaveStore& call) { take(args, "rid", call.rid); }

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

}  // namespace quorl::command
