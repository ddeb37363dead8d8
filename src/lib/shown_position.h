#pragma once

// What the page shows of a playing position, so that the engine tells the page its time when
// what it shows changes rather than at every look at the clock: each report costs the page a
// render, and each change it makes a redraw of the window.

#include <cstddef>
#include <optional>

namespace quorl {

// The time label's whole second, and how many of the track's outline bars show as played (a bar
// once the position has reached its middle).
struct ShownPosition {
  long long second = 0;
  std::size_t playedBars = 0;
  bool operator==(const ShownPosition&) const = default;
};

// What shows at `seconds` into a track of `duration` seconds (none while it is not known: no bar
// shows played).
ShownPosition shownPosition(double seconds, std::optional<double> duration);

}  // namespace quorl
