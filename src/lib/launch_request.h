#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/argument_fields.h"
#include "lib/json.h"

namespace quorl {

// A launch's arguments and working directory, carried to the page unread.
struct CliRequest {
  std::vector<std::string> args;
  std::string cwd;

  friend bool operator==(const CliRequest&, const CliRequest&) = default;
  // {"args", "cwd"}, in that order.
  static constexpr auto fields =
      std::tuple{field("args", &CliRequest::args), field("cwd", &CliRequest::cwd)};
};

void to_json(Json& json, const CliRequest& request);

// This launch's request: the process's arguments without the first (the program path, whatever
// it is) and the working directory read now. Arguments that are not valid UTF-8 carry U+FFFD in
// place of each invalid sequence, so they still reach the page as text; so does the working
// directory, which is "." when it cannot be read.
CliRequest initialCliRequest(const std::vector<std::string>& processArgs);

// A later launch's request as handed over: every argument (program path first) with U+FFFD in
// place of invalid sequences, and its working directory only when it is valid UTF-8, else empty.
CliRequest forwardedCliRequest(const std::vector<std::string>& args, std::string_view cwd);

// The process's working directory as text (U+FFFD for invalid sequences), "." when it cannot be
// read, for instance after it was removed.
std::string currentDirectoryText();

}  // namespace quorl
