#pragma once

#include <string>

#include "lib/result.h"
#include "platform/platform.h"

namespace quorl {

// The argument `key` of a bridge call, decoded before anything runs: the arguments must be an
// object holding the key.
inline Result<const platform::Json*> requiredArgument(const platform::Json& args, const char* key) {
  if (!args.is_object()) return Error{"invalid args: expected an object"};
  const auto found = args.find(key);
  if (found == args.end()) return Error{std::string("missing required key ") + key};
  return &*found;
}

}  // namespace quorl
