// A Range header from the network, planned against a file: whatever the header says, the answer
// sends each byte of the file at most once and nothing outside it.
//
// Input: the file size in decimal, a line feed, then the header's value.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/local_files.h"

using quorl::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::uint64_t fileSize = 0;
  const auto [end, error] = std::from_chars(input.data(), input.data() + newline, fileSize);
  if (error != std::errc() || end != input.data() + newline) return 0;
  const std::string_view header = input.substr(newline + 1);

  const auto requested = quorl::parseRangeHeader(header, fileSize);
  const auto plan = quorl::planByteRanges(requested, fileSize);

  if (!requested) {
    require(plan.status == 200 && plan.ranges.empty(), "an ignored header gets the whole file");
    return 0;
  }
  require(plan.status == 206 || plan.status == 416, "a parsed header gets 206 or 416");
  require((plan.status == 416) == plan.ranges.empty(), "416 exactly when nothing is sent");

  const auto last = static_cast<std::int64_t>(std::min<std::uint64_t>(fileSize, INT64_MAX)) - 1;
  for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
    const auto& range = plan.ranges[i];
    require(0 <= range.start && range.start <= range.end && range.end <= last,
            "every range lies within the file");
    // Ranges that touch are one range: a gap of at least one byte separates the next.
    require(i == 0 || plan.ranges[i - 1].end + 1 < range.start,
            "ranges are sorted, apart and not touching");
  }

  // Every satisfiable part of a request is sent, and every range sent begins and ends where some
  // request does.
  bool anySatisfiable = false;
  for (const auto& asked : *requested) {
    const auto start = std::max<std::int64_t>(asked.start, 0);
    const auto end = std::min(asked.end, last);
    if (start > end) continue;
    anySatisfiable = true;
    require(std::any_of(plan.ranges.begin(), plan.ranges.end(),
                        [&](const auto& sent) { return sent.start <= start && end <= sent.end; }),
            "each satisfiable request is sent");
  }
  require(anySatisfiable == (plan.status == 206), "206 exactly when some request is satisfiable");
  for (const auto& sent : plan.ranges) {
    require(std::any_of(requested->begin(), requested->end(),
                        [&](const auto& asked) {
                          return std::max<std::int64_t>(asked.start, 0) == sent.start;
                        }),
            "each range sent starts where a request does");
    require(std::any_of(requested->begin(), requested->end(),
                        [&](const auto& asked) { return std::min(asked.end, last) == sent.end; }),
            "each range sent ends where a request does");
  }
  return 0;
}
