#pragma once

#include <string_view>

namespace quorl {

// Whether `a` sorts before `b` as a person reads names: runs of ASCII digits compare as the
// numbers they write ("2 x" before "10 x"), ASCII letters without regard to case, other bytes as
// bytes. Names equal in that reading ("01" and "1", "A" and "a") fall back to their bytes, so
// the order is total and the same on every run.
bool naturalLess(std::string_view a, std::string_view b);

}  // namespace quorl
