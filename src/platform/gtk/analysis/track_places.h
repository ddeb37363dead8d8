#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/audio_listing.h"

namespace quorl::gtk {

// The disc and track numbers the tags of each file name, nothing for a file without a track
// number or whose tags cannot be read in a moment. Asks `stopped` before each file and gives up
// when it answers true. Blocks: for a worker thread.
std::vector<std::optional<TrackPlace>> readTrackPlaces(const std::vector<std::string>& paths,
                                                       const std::function<bool()>& stopped);

}  // namespace quorl::gtk
