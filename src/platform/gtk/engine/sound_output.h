#pragma once

#include <glib.h>

#include <string>

#include "lib/bridge_commands.h"

namespace quorl::gtk {

// Where the engine's tracks are heard, chosen once.
struct SoundOutput {
  std::string sink;
  // playbin's flags for it.
  guint flags = 0;
};

// The sound server's own sink where one answers, so the volume is the stream's; else whatever the
// system offers, with the volume applied to the samples.
SoundOutput chooseSoundOutput();

// The bin a track's samples flow through to `sink`: as interleaved 32-bit floats, the form the
// visualizer's frames are computed from (its capsfilter is named "tap"), after their loudness has
// been evened out when `loudness` asks it (its volume is named "loudness"; see Leveller), so the
// visualizer sees what is heard.
std::string soundOutputChain(LoudnessMode loudness, const std::string& sink);

}  // namespace quorl::gtk
