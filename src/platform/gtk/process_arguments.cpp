#include <fstream>
#include <iterator>

#include "platform/platform.h"

namespace quorl::platform {

namespace {

std::vector<std::string> readArguments() {
  // The kernel keeps the arguments exactly as exec received them, NUL-separated.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

}  // namespace

std::vector<std::string> processArguments() {
  // They never change, and the launcher, the window side and the commands all ask.
  static const std::vector<std::string> arguments = readArguments();
  return arguments;
}

}  // namespace quorl::platform
