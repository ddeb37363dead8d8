#pragma once

// How much of each pixel a stroked trace covers, as an anti-aliased stroke would give it. A
// general rasteriser pays for every crossing of a path with every one of its sub-rows, and the
// scope's trace of a loud tone crosses each row of its picture dozens of times; a trace whose
// points run left to right is covered column by column instead, each column's covered span
// found exactly.

#include <cstddef>
#include <cstdint>
#include <span>

#include "lib/visualizer_picture.h"

namespace quorl {

// One byte of coverage a pixel, 0 none to 255 full, rows `stride` bytes apart.
struct AlphaMask {
  std::span<std::uint8_t> bytes;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
};

// Fills `mask` with what `trace` covers of it: its points in units of `scale` pixels and in
// order of x, each joined to the next by a straight line `lineWidth` wide with square-cut ends.
// A mask whose bytes cannot hold its rows is left alone.
void coverTrace(const Trace& trace, double scale, const AlphaMask& mask);

}  // namespace quorl
