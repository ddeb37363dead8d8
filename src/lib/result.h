#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quorl {

// An error as a value: what crosses back to the page as the failure text of a call.
struct Error {
  std::string message;
};

// Either a value or an Error; nothing is thrown across the edges of the host.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  T& value() { return std::get<T>(state_); }
  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace quorl
