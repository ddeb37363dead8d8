#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quorl::gtk {

// The media type GIO recognises from a file's leading bytes (and its name, when given); nothing
// when it cannot tell.
std::optional<std::string> sniffMediaType(std::span<const std::uint8_t> leadingBytes,
                                          const char* fileName = nullptr);

}  // namespace quorl::gtk
