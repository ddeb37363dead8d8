#pragma once

// Reading a call's arguments into a record, member by member: each value's type is checked before
// it is taken (nlohmann would read true as 1 and 1.5 as 1), and a value that does not fit throws
// an ArgumentError, which the command table turns into the error the page sees. Values are moved
// out of the arguments, never copied. A record reads itself with a readArgument of its own, found
// by argument-dependent lookup.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.h"

namespace quorl {

struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void invalidArgument(std::string_view key, std::string_view expected);

void readArgument(Json& value, std::string_view key, std::string& into);
void readArgument(Json& value, std::string_view key, bool& into);
// Every whole number the page sends counts something or names a resource: exact and not negative.
void readArgument(Json& value, std::string_view key, int& into);
// Any finite number; the record checks its range.
void readArgument(Json& value, std::string_view key, double& into);
void readArgument(Json& value, std::string_view key, Json& into);

template <class T>
void readArgument(Json& value, std::string_view key, std::vector<T>& into) {
  if (!value.is_array()) invalidArgument(key, "an array");
  into.reserve(value.size());
  for (auto& item : value) readArgument(item, key, into.emplace_back());
}

// null for nothing.
template <class T>
void readArgument(Json& value, std::string_view key, std::optional<T>& into) {
  if (value.is_null()) return into.reset();
  readArgument(value, key, into.emplace());
}

enum class Presence { Required, Optional };

// Takes the member `key` of `object` into `into`; an optional one that is missing leaves `into` as
// it was.
template <class T>
void takeArgument(Json& object, std::string_view key, T& into,
                  Presence presence = Presence::Required) {
  if (!object.is_object()) invalidArgument(key, "a member of an object");
  const auto found = object.find(key);
  if (found == object.end()) {
    if (presence == Presence::Optional) return;
    throw ArgumentError("missing required key " + std::string(key));
  }
  readArgument(*found, key, into);
}

}  // namespace quorl
