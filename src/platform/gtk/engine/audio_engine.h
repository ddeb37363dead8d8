#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "lib/analyser_frame.h"
#include "lib/bridge_commands.h"
#include "lib/bridge_events.h"
#include "lib/desktop_playback.h"
#include "lib/file_descriptor.h"
#include "lib/json.h"
#include "lib/measured_audio.h"
#include "lib/result.h"
#include "lib/track_watch.h"
#include "platform/gtk/glib/main_thread.h"
#include "platform/gtk/web/pending_reply.h"

namespace quorl::gtk {

// The player's sound: one GStreamer playbin for the track the page loads, and a short pipeline
// for each purr. It decides nothing: it plays what the page asks and reports what happens as
// media events ({type, serial, paused, ended, seeking, currentTime, duration}), which the
// page reads as a media element's. Told ahead which track follows, it runs into that one from the
// last sample of the track before, in the same playbin, and reports "advance" under the next
// track's serial. All GStreamer work runs on a thread of the engine's own, so a demuxer that hangs
// or a state change that takes its time never holds up the window; a track that stops making
// progress is given up as an error.
class AudioEngine {
 public:
  // Opens what the page named, judged by the local-file scope; called on the engine's thread.
  using Open = std::function<Result<FileDescriptor>(const command::MediaSource& source)>;
  struct Listener {
    std::function<void(event::Media event)> media;  // main thread
    std::function<void(const EngineState&)> state;  // main thread
    // The visualizer's picture of what is heard now.
    std::function<void(const AnalyserFrame& frame)> frame;  // main thread
  };

  // `measured` is what the analysis measured of the files it decoded: a track is raised by its
  // tags only as far as its loudest sample allows, and only once that is known.
  AudioEngine(Open open, std::string purr, Listener listener,
              std::shared_ptr<const MeasuredFiles> measured, EngineTimings timings = {});
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;
  // Stops every pipeline and the thread; answers still owed are dropped.
  ~AudioEngine();

  // Main thread only; the answer comes on the main thread.
  void call(command::MediaCall call, Answer answer);
  // Lets go of the track and the purrs: the page that asked for them is gone.
  void stop();
  // How often the visualizer gets a frame while it is shown and something plays.
  void setFrameInterval(std::chrono::milliseconds interval);

  struct Worker;

 private:
  // First, so the worker can watch it.
  Lifetime lifetime_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace quorl::gtk
