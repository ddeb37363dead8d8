#pragma once

#include <string>

#include "lib/result.h"
#include "lib/store_file.h"
#include "platform/platform.h"

namespace quorl {

// How deep a call's arguments may nest. The deepest a store may hold, one level down in
// store|set's arguments, fits; anything deeper is refused where a message comes in, before a
// handler copies, compares or writes it recursively.
inline constexpr std::size_t kArgumentNestingLimit = kStoreNestingLimit;

// The argument `key` of a bridge call, decoded before anything runs: the arguments must be an
// object holding the key.
inline Result<const platform::Json*> requiredArgument(const platform::Json& args, const char* key) {
  if (!args.is_object()) return Error{"invalid args: expected an object"};
  const auto found = args.find(key);
  if (found == args.end()) return Error{std::string("missing required key ") + key};
  return &*found;
}

}  // namespace quorl
