// A message from the page as the bridge takes it: whatever the bytes, decoding answers a call or
// an error and never crashes, overflows the stack or lets a message without the top frame's token
// through; a call that comes out is one the page may make.
//
// Input: the first byte chooses whether the message carries the right token; the rest is the
// message's JSON text with "TOKEN" standing for where a token goes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "lib/bridge_commands.h"

using quorl::fuzz::require;

namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool rightToken = data[0] & 1;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  for (auto at = text.find("TOKEN"); at != std::string::npos; at = text.find("TOKEN", at)) {
    text.replace(at, 5, rightToken ? kToken : "wrong");
  }
  const auto call = quorl::command::decodeMessage(text, kToken);
  if (!call.ok()) {
    require(!call.error().message.empty(), "a refusal says why");
    return 0;
  }
  require(rightToken && text.find(kToken) != std::string::npos, "only the token lets a call in");
  const auto name = std::visit([](const auto& decoded) { return decoded.name; }, call.value());
  require(quorl::command::pageMayCall(name), "a decoded call is one the page may make");
  return 0;
}
