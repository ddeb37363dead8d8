/*
 * Checks one JSON value against the type of the C++ member it is meant for, then stores it; a
 * value that does not fit ends in invalidArgument(), which throws. The member's type picks the
 * overload, and `key` serves only to name the value in the error text.
 */
#include "lib/argument_reading.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorl {

void invalidArgument(std::string_view key, std::string_view expected) {
  throw ArgumentError("invalid type for key " + std::string(key) + ": expected " +
                      std::string(expected));
}

void readArgument(Json& value, std::string_view key, std::string& into) {
  if (!value.is_string()) invalidArgument(key, "a string");
  into = std::move(value.get_ref<std::string&>());
}

void readArgument(Json& value, std::string_view key, bool& into) {
  if (!value.is_boolean()) invalidArgument(key, "a boolean");
  into = value.get<bool>();
}

// 1.5 is refused rather than cut to 1, and 4294967297 rather than wrapped to 1. The page's numbers
// have no integer type, so 48000.0 is 48000.
void readArgument(Json& value, std::string_view key, int& into) {
  constexpr auto kMax = std::numeric_limits<int>::max();
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(kMax)) {
      invalidArgument(key, "a whole number that fits an int");
    }
    into = static_cast<int>(value.get<std::uint64_t>());
    return;
  }
  if (!value.is_number()) invalidArgument(key, "a whole number");
  const double number = value.get<double>();
  // Negative integers and fractions arrive here as doubles. The range is tested before the cast,
  // since converting a double that int cannot hold is undefined, and the negated form also refuses
  // NaN.
  if (!(number >= 0 && number <= kMax) || number != std::floor(number)) {
    invalidArgument(key, "a whole number not below 0");
  }
  into = static_cast<int>(number);
}

void readArgument(Json& value, std::string_view key, double& into) {
  if (!value.is_number()) invalidArgument(key, "a number");
  into = value.get<double>();
  if (!std::isfinite(into)) invalidArgument(key, "a finite number");
}

void readArgument(Json& value, std::string_view, Json& into) { into = std::move(value); }

}  // namespace quorl
