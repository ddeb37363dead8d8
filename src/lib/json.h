#pragma once

#include <nlohmann/json.hpp>

namespace quorl {

// Ordered, so records reach the page with their keys in the order they are declared.
using Json = nlohmann::ordered_json;

}  // namespace quorl
