#include "lib/natural_order.h"

#include <cstddef>

namespace quorl {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The digit run starting at `at`, without its leading zeros (a run of zeros keeps none).
std::string_view digitRun(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == '0') ++at;
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return text.substr(start, at - start);
}

// Below zero when `a` comes first, above when `b` does, zero when they read the same.
int compareReading(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      // Without leading zeros, the longer run is the larger number; runs of one length compare
      // digit by digit, so numbers of any size need no conversion.
      const auto left = digitRun(a, i);
      const auto right = digitRun(b, j);
      if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
      if (const int order = left.compare(right); order != 0) return order;
      continue;
    }
    const auto left = static_cast<unsigned char>(folded(a[i]));
    const auto right = static_cast<unsigned char>(folded(b[j]));
    if (left != right) return left < right ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool naturalLess(std::string_view a, std::string_view b) {
  if (const int order = compareReading(a, b); order != 0) return order < 0;
  return a < b;
}

}  // namespace quorl
