#pragma once

#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorl::gtk {

// Gapless play: what playbin's streaming thread hands over to the next track when the loaded one
// is about to finish, and what it took. Shared with the streaming threads' callbacks, which may
// outlive the track when its pipeline is let go on a thread of its own.
struct Handoff {
  struct Armed {
    int serial;
    std::string uri;
  };
  std::mutex mutex;
  std::optional<Armed> armed;
  // Handed to playbin: it plays once the loaded track's last samples have gone to the sink.
  std::optional<int> taken;
  // The page said otherwise after it was handed over: where its stream starts, the sound output
  // is told the track ended instead, and nothing of it is heard.
  bool takenBack = false;
  // Its start was turned into the end: what follows of it is dropped.
  bool endedAtCut = false;
  // The stream group the sound output was last given.
  std::optional<guint> group;
};
using SharedHandoff = std::shared_ptr<Handoff>;

// Sets the armed next track as `playbin`'s next stream when the loaded one has been decoded to
// its end, so the sink plays on from its last sample.
void handOverNearTheEnd(GstElement* playbin, const SharedHandoff& handoff);

// On the sound output's way in (`input`): the start of a next track taken back becomes the end of
// the one before, whose last samples still play out.
void endWhereTakenBackStarts(GstPad* input, const SharedHandoff& handoff);

}  // namespace quorl::gtk
