/*
 * Converts a C++ value to JSON by picking a branch from its static type at compile time and
 * calling itself for whatever the value contains. A described record becomes an object: its tag
 * goes in first, then each entry of its FieldsOf tuple picks the write overload for a field, a
 * spread or a group, and those hand the member values back to toPageJson. No state is shared
 * beyond the object being filled, which is passed by reference.
 */
#pragma once

// The host's values as the page reads them, written by the same descriptions the page's types are
// made from (argument_fields.h, page_types.h): what the host sends is what the page's types say.

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "lib/argument_fields.h"
#include "lib/json.h"
#include "lib/page_types.h"

namespace quorl {

// Declared ahead of its body because the write overloads and toPageJson call each other.
template <class T>
Json toPageJson(const T& value);

namespace page_values_detail {

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool isVector = false;
template <class T>
inline constexpr bool isVector<std::vector<T>> = true;
template <class T>
inline constexpr bool isTuple = false;
template <class... T>
inline constexpr bool isTuple<std::tuple<T...>> = true;
template <class T>
inline constexpr bool isVariant = false;
template <class... T>
inline constexpr bool isVariant<std::variant<T...>> = true;

// Only an empty std::optional can leave its key out; a member of another type is written even when
// its presence is Optional.
template <class Record, class Member, class Page>
void write(Json& object, const Record& from, const Field<Record, Member, Page>& field) {
  const auto& value = from.*field.member;
  if constexpr (isOptional<Member>) {
    // An optional key is left out when there is nothing; a required one is null.
    if (!value && field.presence == Presence::Optional) return;
  }
  object[std::string(field.key)] = toPageJson(value);
}

// The inner object's keys land directly in the outer one, so a key already written there is
// replaced.
template <class Record, class Member>
void write(Json& object, const Record& from, const Spread<Record, Member>& spread) {
  // Kept whole while its keys are read: items() only refers to it.
  const Json inner = toPageJson(from.*spread.member);
  for (const auto& [key, value] : inner.items()) object[key] = value;
}

// The grouped fields are read from the same record, not from a nested one. If all of them are left
// out, the key still appears, holding an empty object.
template <class Record, class... Fields>
void write(Json& object, const Record& from, const Group<Fields...>& group) {
  Json inner = Json::object();
  std::apply([&](const auto&... each) { (write(inner, from, each), ...); }, group.fields);
  object[std::string(group.key)] = std::move(inner);
}

}  // namespace page_values_detail

template <class T>
Json toPageJson(const T& value) {
  using namespace page_values_detail;
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return Json(nullptr);
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int> ||
                       std::is_same_v<T, double> || std::is_same_v<T, std::string>) {
    return Json(value);
  } else if constexpr (Literals<T>) {
    // The enumerator's number is the index into the names, so 2 gives the third name: enumerators
    // must count from 0 in the order of the list, with none beyond its end.
    return Json(LiteralsOf<T>::value[static_cast<std::size_t>(value)]);
  } else if constexpr (isOptional<T>) {
    return value ? toPageJson(*value) : Json(nullptr);
  } else if constexpr (isVector<T>) {
    // Starting from an array keeps an empty vector as [] rather than null.
    Json array = Json::array();
    for (const auto& item : value) array.push_back(toPageJson(item));
    return array;
  } else if constexpr (isTuple<T>) {
    Json array = Json::array();
    std::apply([&](const auto&... item) { (array.push_back(toPageJson(item)), ...); }, value);
    return array;
  } else if constexpr (isVariant<T>) {
    // The held alternative is written with no wrapper around it.
    return std::visit([](const auto& one) { return toPageJson(one); }, value);
  } else {
    static_assert(Described<T>, "a value the page reads is described for it");
    Json object = Json::object();
    if constexpr (Tagged<T>) object[std::string(kTagKey)] = std::string(T::tag);
    std::apply([&](const auto&... each) { (write(object, value, each), ...); }, FieldsOf<T>::value);
    return object;
  }
}

}  // namespace quorl
