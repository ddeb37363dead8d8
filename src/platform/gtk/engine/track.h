#pragma once

#include <gst/gst.h>

#include <memory>
#include <optional>
#include <string>

#include "lib/file_descriptor.h"
#include "lib/measured_audio.h"
#include "lib/track_phase.h"
#include "platform/gtk/engine/handoff.h"
#include "platform/gtk/engine/leveller.h"
#include "platform/gtk/glib/attached_source.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/gst/gstreamer.h"

namespace quorl::gtk {

// The track the page wants next, opened ahead so the handoff has nothing left to do.
struct Following {
  int serial = 0;
  FileDescriptor file;
};

// One loaded track. Members go in reverse: the bus is unwatched, then the pipeline stopped,
// then the files closed.
struct Track {
  int serial = 0;
  FileDescriptor file;
  // Kept until the pipeline has moved into it, as its stream reads from the descriptor.
  std::optional<Following> next;
  // One handed over and then taken back, which may still have started before that was heard.
  std::optional<Following> takenBackNext;
  SharedHandoff handoff = std::make_shared<Handoff>();
  // The stream group playing now: a new one is the next track under way.
  std::optional<guint> group;
  // Whether its output evens out loudness, and how; the next runs on in the same output.
  bool levelling = false;
  std::shared_ptr<Leveller> leveller;
  Pipeline playbin;
  // The element that plays the sound, inside the playbin.
  GObjectPtr<GstElement> output;
  AttachedSource bus;
  AttachedSource readyHold;
  // Moved only by the engine's move(), along the transitions after() writes down.
  TrackPhase phase = TrackPhase::Loading;
  bool played = false;
  bool paused = true;
  bool ended = false;
  bool seeking = false;
  // Asked to play, it has stopped moving: nothing is heard, so it is reported paused while the
  // watchdog waits to see whether it moves again.
  bool stalled = false;
  // Where its sound output was made afresh, until it has played on a second past there: one
  // that stands still again after that is given up, not restarted for ever.
  std::optional<double> restartedAt;
  double currentTime = 0;
  std::optional<double> duration;
  // What the analysis measured of its file, once it has.
  std::optional<MeasuredAudio> measured;
  // Where it is to be taken once its pipeline can go there: the latest of the seeks asked while
  // it loads, returns or is already seeking, or where it stood.
  std::optional<double> pendingSeek;
  gint64 waitingSince = 0;  // load, seek, or last movement while playing
  // The pipeline's position at the last tick; while a next track is handed over it runs on
  // without the track's own time, and only this tells whether it still moves.
  std::optional<double> lastPosition;
};

// The file already opened and judged, reached again through its descriptor, so a path swapped
// since cannot redirect it.
std::string uriOf(const FileDescriptor& file);

// `element`'s position or duration (`how`), in seconds, when it knows.
std::optional<double> query(GstElement* element, gboolean (*how)(GstElement*, GstFormat, gint64*));

}  // namespace quorl::gtk
