#pragma once

#include <random>
#include <string>
#include <string_view>

namespace quorl {

// `words` times 32 bits from the system's entropy source, in hexadecimal.
inline std::string randomHex(int words) {
  std::random_device device;
  std::string text;
  constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < words; ++i) {
    auto word = device();
    for (int j = 0; j < 8; ++j, word >>= 4) text += kHex[word & 0xf];
  }
  return text;
}

// A per-run secret of 256 bits.
inline std::string randomSecret() { return randomHex(8); }

// Compares in a time that does not depend on where the texts first differ.
inline bool sameSecret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) difference |= given[i] ^ secret[i];
  return difference == 0;
}

}  // namespace quorl
