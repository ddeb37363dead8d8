/*
 * Turns a launch's arguments and working directory into text for the page, both for this process
 * and for a later launch handed over, through one shared conversion of the argument list.
 */
#include "lib/launch_request.h"

#include <cerrno>
#include <string>

#include <unistd.h>

#include "lib/page_values.h"
#include "lib/text.h"

namespace quorl {
namespace {

std::vector<std::string> argumentsAsText(const std::vector<std::string>& args, std::size_t from) {
  std::vector<std::string> text;
  // Without this return, an empty list with `from` at 1 would make the subtraction below wrap
  // round to a huge reservation.
  if (from >= args.size()) return text;
  text.reserve(args.size() - from);
  for (std::size_t i = from; i < args.size(); ++i) text.push_back(toValidUtf8(args[i]));
  return text;
}

}  // namespace

void to_json(Json& json, const CliRequest& request) { json = toPageJson(request); }

std::string currentDirectoryText() {
  // The working directory has no length limit of its own, so the buffer grows until it fits.
  std::string buffer(256, '\0');
  while (true) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return toValidUtf8(buffer);
    }
    // ERANGE means only that the buffer was too small, so it doubles (256, 512, 1024); any other
    // error ends the loop.
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

CliRequest initialCliRequest(const std::vector<std::string>& processArgs) {
  return CliRequest{argumentsAsText(processArgs, 1), currentDirectoryText()};
}

CliRequest forwardedCliRequest(const std::vector<std::string>& args, std::string_view cwd) {
  return CliRequest{argumentsAsText(args, 0), isValidUtf8(cwd) ? std::string(cwd) : std::string()};
}

}  // namespace quorl
