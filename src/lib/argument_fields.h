#pragma once

// An argument record described member by member: the key each member is read from and whether the
// page may leave it out. The command table reads its records through these descriptions, and the
// page's types for the same calls are generated from them, so what the page may send and what the
// host reads are written once.

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "lib/argument_reading.h"
#include "lib/json.h"

namespace quorl {

// A member kept as Json that the page must send as an object (of any keys).
struct JsonObject {};

// A member read from `key`. `Page` is the value as the page sends it, when that says more than the
// member's own type.
template <class Record, class Member, class Page = Member>
struct Field {
  using PageType = Page;
  std::string_view key;
  Member Record::*member;
  Presence presence = Presence::Required;
};

// A member that is a record of its own whose keys sit beside the others', read from the arguments
// object itself.
template <class Record, class Member>
struct Spread {
  Member Record::*member;
};

// Members read from an object under `key` rather than from the arguments themselves.
template <class... Fields>
struct Group {
  std::string_view key;
  Presence presence;
  std::tuple<Fields...> fields;
};

template <class Page = void, class Record, class Member>
constexpr auto field(std::string_view key, Member Record::*member,
                     Presence presence = Presence::Required) {
  return Field<Record, Member, std::conditional_t<std::is_void_v<Page>, Member, Page>>{key, member,
                                                                                       presence};
}

template <class Record, class Member>
constexpr Spread<Record, Member> spread(Member Record::*member) {
  return {member};
}

template <class... Fields>
constexpr Group<Fields...> group(std::string_view key, Presence presence, Fields... fields) {
  return {key, presence, std::tuple{fields...}};
}

// The description of a record: its own static `fields`, or a specialisation for a record that is
// not the table's own.
template <class Record>
struct FieldsOf;
template <class Record>
requires requires { Record::fields; }
struct FieldsOf<Record> {
  static constexpr const auto& value = Record::fields;
};

template <class T>
concept Described = requires {
  FieldsOf<T>::value;
};

// The description of a value that is one of several single-key objects, each key naming one way
// of giving it, with the members its keys are read into.
template <class T>
concept OneOfKeys = requires {
  T::alternatives;
};

// The names of an enumeration as the page writes them, in the order of its enumerators.
template <class T>
struct LiteralsOf;

template <class T>
concept Literals = requires {
  LiteralsOf<T>::value;
};

namespace fields_detail {

template <class Record, class Member, class Page>
void read(Json& args, Record& into, const Field<Record, Member, Page>& field) {
  if constexpr (std::is_same_v<Page, JsonObject>) {
    const auto found = args.find(field.key);
    if (found != args.end() && !found->is_object()) invalidArgument(field.key, "an object");
  }
  takeArgument(args, field.key, into.*field.member, field.presence);
}

template <class Record, class Member>
void read(Json& args, Record& into, const Spread<Record, Member>& spread) {
  readArgument(args, "args", into.*spread.member);
}

template <class Record, class... Fields>
void read(Json& args, Record& into, const Group<Fields...>& group) {
  const auto found = args.find(group.key);
  if (found == args.end()) {
    if (group.presence == Presence::Optional) return;
    throw ArgumentError("missing required key " + std::string(group.key));
  }
  if (!found->is_object()) invalidArgument(group.key, "an object");
  std::apply([&](const auto&... inner) { (read(*found, into, inner), ...); }, group.fields);
}

}  // namespace fields_detail

// Reads every described member of `into` from the object `args`, in the description's order.
template <Described Record>
void readFields(Json& args, Record& into) {
  std::apply([&](const auto&... each) { (fields_detail::read(args, into, each), ...); },
             FieldsOf<Record>::value);
}

}  // namespace quorl
