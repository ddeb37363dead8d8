#pragma once

#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace quorl::gtk {

// Gapless play: what playbin's streaming thread hands over to the next track when the loaded one
// is about to finish, and what it took. Shared with the streaming threads' callbacks, which may
// outlive the track when its pipeline is let go on a thread of its own. Its state moves only
// through the calls below, each under the mutex.
class Handoff {
 public:
  // Nothing to hand over.
  struct Idle {};
  // The next track, to be handed over when the loaded one has been decoded to its end.
  struct Armed {
    int serial;
    std::string uri;
  };
  // Handed to playbin: it plays once the loaded track's last samples have gone to the sink.
  struct Taken {
    int serial;
  };
  // The page said otherwise after it was handed over: where its stream starts, the sound output
  // is told the track ended instead, and nothing of it is heard.
  struct TakenBack {
    int serial;
  };
  // Its start was turned into the end: what follows of it is dropped.
  struct Cut {
    int serial;
  };

  // Engine thread. The next track to hand over, or none; a track already handed over stays.
  void arm(std::optional<Armed> next);
  // The page names another next track (or none): one handed over is taken back, and the answer
  // says so; one only armed is dropped.
  bool takeBack();
  // Whether one was handed over, so that the pipeline's position counts the next track's.
  bool handingOver();
  // The loaded track ended after all, so what was handed over did not start: answers whether it
  // was taken back, and the track's end was where it would have started.
  bool end();
  // A new stream started playing in the pipeline: the serial of the track handed over, if one was
  // (taken back too late, it started before the sound output heard otherwise, and it plays).
  std::optional<int> started();

  // Streaming threads. The loaded track has been decoded to its end: the armed track's uri, now
  // handed over.
  std::optional<std::string> hand();
  // What to do with what reaches the sound output.
  enum class Passing { Keep, Drop, EndHere };
  Passing pass(GstPadProbeInfo* info);

 private:
  std::mutex mutex_;
  std::variant<Idle, Armed, Taken, TakenBack, Cut> state_;
  // The stream group the sound output was last given.
  std::optional<guint> group_;
};
using SharedHandoff = std::shared_ptr<Handoff>;

// Sets the armed next track as `playbin`'s next stream when the loaded one has been decoded to
// its end, so the sink plays on from its last sample.
void handOverNearTheEnd(GstElement* playbin, const SharedHandoff& handoff);

// On the sound output's way in (`input`): the start of a next track taken back becomes the end of
// the one before, whose last samples still play out.
void endWhereTakenBackStarts(GstPad* input, const SharedHandoff& handoff);

}  // namespace quorl::gtk
