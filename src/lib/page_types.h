#pragma once

// The JSON values the page and the host exchange, as types: made from the host's own records and
// their argument descriptions (argument_fields.h), and written out as TypeScript for the page, so
// the page's calls are checked against what the host reads and answers.

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "lib/argument_fields.h"
#include "lib/json.h"

namespace quorl {

struct PageMember;

struct PageType {
  enum class Kind {
    Null,
    Boolean,
    Number,
    String,
    Literal,     // the string `literal`
    Unknown,     // any JSON value, for the receiver to check
    JsonObject,  // an object of any keys
    Array,       // of items[0]
    Tuple,       // of items, in order
    Union,       // one of items
    Object,      // members, and the keys of every object in items beside them
  };
  Kind kind = Kind::Unknown;
  std::string literal;
  std::vector<PageType> items;
  std::vector<PageMember> members;
};

struct PageMember {
  std::string key;
  bool optional = false;
  PageType type;
};

// The type in TypeScript.
std::string typeScript(const PageType& type);

// One command as the page sees it: its name, its arguments and its answer.
struct PageCommand {
  std::string name;
  PageType args;
  PageType reply;
};

// A TypeScript module declaring the commands: an interface `CommandTable` from each name to its
// {args, result}, and `commandNames`, the names in table order.
std::string typeScriptModule(const std::vector<PageCommand>& commands);

// One event as the page receives it: its name and its payload.
struct PageEvent {
  std::string name;
  PageType payload;
};

// A TypeScript expression that is true exactly when `value` (an expression of type unknown) holds
// a value of `type`: numbers finite, optional keys absent or of their type, other keys ignored.
std::string typeScriptCheck(const PageType& type, const std::string& value);

// A TypeScript module declaring the events: an interface `EventTable` from each name to its
// payload, `eventNames` in table order, and `eventPayloadChecks`, each payload's check.
std::string typeScriptEventModule(const std::vector<PageEvent>& events);

template <class T>
struct PageTypeOf;

// A record that is one alternative of several (a std::variant of them), told apart by the name it
// carries under kTagKey.
inline constexpr std::string_view kTagKey = "type";
template <class T>
concept Tagged = requires {
  { T::tag } -> std::convertible_to<std::string_view>;
};

template <class T>
PageType pageTypeOf() {
  return PageTypeOf<T>::make();
}

namespace page_types_detail {

inline PageType of(PageType::Kind kind, std::vector<PageType> items = {}) {
  return {kind, {}, std::move(items), {}};
}

template <class Record, class Member, class Page>
void add(PageType& object, const Field<Record, Member, Page>& field) {
  object.members.push_back(
      {std::string(field.key), field.presence == Presence::Optional, pageTypeOf<Page>()});
}

template <class Record, class Member>
void add(PageType& object, const Spread<Record, Member>&) {
  object.items.push_back(pageTypeOf<Member>());
}

template <class... Fields>
void add(PageType& object, const Group<Fields...>& group) {
  PageType inner = of(PageType::Kind::Object);
  std::apply([&](const auto&... each) { (add(inner, each), ...); }, group.fields);
  object.members.push_back(
      {std::string(group.key), group.presence == Presence::Optional, std::move(inner)});
}

template <class T>
struct Unwrapped {
  using type = T;
};
template <class T>
struct Unwrapped<std::optional<T>> {
  using type = T;
};

}  // namespace page_types_detail

template <>
struct PageTypeOf<std::nullptr_t> {
  static PageType make() { return page_types_detail::of(PageType::Kind::Null); }
};
template <>
struct PageTypeOf<bool> {
  static PageType make() { return page_types_detail::of(PageType::Kind::Boolean); }
};
template <>
struct PageTypeOf<int> {
  static PageType make() { return page_types_detail::of(PageType::Kind::Number); }
};
template <>
struct PageTypeOf<double> {
  static PageType make() { return page_types_detail::of(PageType::Kind::Number); }
};
template <>
struct PageTypeOf<std::string> {
  static PageType make() { return page_types_detail::of(PageType::Kind::String); }
};
template <>
struct PageTypeOf<Json> {
  static PageType make() { return page_types_detail::of(PageType::Kind::Unknown); }
};
template <>
struct PageTypeOf<JsonObject> {
  static PageType make() { return page_types_detail::of(PageType::Kind::JsonObject); }
};

template <class T>
struct PageTypeOf<std::vector<T>> {
  static PageType make() { return page_types_detail::of(PageType::Kind::Array, {pageTypeOf<T>()}); }
};

// null for nothing, as argument_reading.h reads it.
template <class T>
struct PageTypeOf<std::optional<T>> {
  static PageType make() {
    return page_types_detail::of(PageType::Kind::Union,
                                 {pageTypeOf<T>(), pageTypeOf<std::nullptr_t>()});
  }
};

// One of the alternatives, each an object of its own (Tagged, or told apart by a key of its own).
template <class... T>
struct PageTypeOf<std::variant<T...>> {
  static PageType make() {
    return page_types_detail::of(PageType::Kind::Union, {pageTypeOf<T>()...});
  }
};

template <class... T>
struct PageTypeOf<std::tuple<T...>> {
  static PageType make() {
    return page_types_detail::of(PageType::Kind::Tuple, {pageTypeOf<T>()...});
  }
};

template <Described Record>
struct PageTypeOf<Record> {
  static PageType make() {
    PageType object = page_types_detail::of(PageType::Kind::Object);
    if constexpr (Tagged<Record>) {
      object.members.push_back({std::string(kTagKey),
                                false,
                                {PageType::Kind::Literal, std::string(Record::tag), {}, {}}});
    }
    std::apply([&](const auto&... each) { (page_types_detail::add(object, each), ...); },
               FieldsOf<Record>::value);
    return object;
  }
};

// Each alternative is an object of its one key, holding the member's value (an optional member is
// present exactly when its key is the one given).
template <OneOfKeys T>
struct PageTypeOf<T> {
  template <class Record, class Member, class Page>
  static PageType alternative(const Field<Record, Member, Page>& field) {
    PageType object = page_types_detail::of(PageType::Kind::Object);
    object.members.push_back({std::string(field.key), false,
                              pageTypeOf<typename page_types_detail::Unwrapped<Page>::type>()});
    return object;
  }

  static PageType make() {
    return std::apply(
        [](const auto&... each) {
          return page_types_detail::of(PageType::Kind::Union, {alternative(each)...});
        },
        T::alternatives);
  }
};

template <Literals T>
struct PageTypeOf<T> {
  static PageType make() {
    PageType one = page_types_detail::of(PageType::Kind::Union);
    for (const auto name : LiteralsOf<T>::value) {
      one.items.push_back({PageType::Kind::Literal, std::string(name), {}, {}});
    }
    return one;
  }
};

}  // namespace quorl
