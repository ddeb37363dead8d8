#pragma once

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quorl {

// `Bytes` bytes from the kernel's entropy pool, in hexadecimal. The kernel's generator is the one
// source whose strength is promised; without it no secret could be trusted, so the process ends.
template <std::size_t Bytes>
std::string randomHex() {
  std::array<unsigned char, Bytes> bytes;
  std::size_t filled = 0;
  while (filled < Bytes) {
    const auto got = ::getrandom(bytes.data() + filled, Bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::perror("no random bytes from the kernel");
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const auto byte : bytes) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xf];
  }
  return text;
}

// A per-run secret of 256 bits.
inline std::string randomSecret() { return randomHex<32>(); }

// Compares in a time that does not depend on where the texts first differ.
inline bool sameSecret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) difference |= given[i] ^ secret[i];
  return difference == 0;
}

}  // namespace quorl
