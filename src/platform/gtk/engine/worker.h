#pragma once

// The engine's side on its own thread, private to the engine's files: the track's life
// (track_life.cpp), gapless hand-over (gapless.cpp), the transport (transport.cpp), the clocks and
// frames (clocks.cpp), and the calls and events (audio_engine.cpp).

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "lib/latest_value.h"
#include "lib/shown_position.h"
#include "platform/gtk/engine/analyser_tap.h"
#include "platform/gtk/engine/audio_engine.h"
#include "platform/gtk/engine/purrs.h"
#include "platform/gtk/engine/sound_output.h"
#include "platform/gtk/engine/track.h"
#include "platform/gtk/glib/attached_source.h"

namespace quorl::gtk {

inline gint64 now() { return g_get_monotonic_time(); }

struct AudioEngine::Worker {
  Worker(Open open, const std::string& purr, Listener listener,
         std::shared_ptr<const MeasuredFiles> measuredFiles, std::weak_ptr<void> alive,
         EngineTimings timings);
  ~Worker();

  // Engine thread.
  void handle(command::MediaCall call, Answer answer);
  void load(const command::MediaSource& source, int serial);
  void build();
  void setNext(const std::optional<command::FollowingMedia>& wanted);
  void armNext();
  bool handingOver();
  bool endHandoff();
  void onStreamStart(GstMessage* message);
  Result<Json> play();
  void pause();
  void seek(double target);
  void startSeek(double target);
  void setVolume(double volume);
  void setLoudness(LoudnessMode mode);
  void onMessage(GstMessage* message);
  void onPrerolled();
  void endSeek();
  bool move(TrackCue cue);
  void tick();
  void showStalled(bool stalled);
  void restart();
  void holdAtReadyLater();
  void holdAtReady();
  void holdEndedAtReady();
  std::optional<double> length();
  void learnDuration();
  void learnMeasure();
  void levelByMeasure();
  void sendFrame();
  // Where the sound being heard is in the track, when the pipeline knows.
  std::optional<double> heardPosition();
  void fail(const std::string& message, bool stuck);
  void release(Track& gone);
  void emit(const char* type, const std::string& error = {});
  // Runs the clocks that have work, and only those.
  void updateClocks();
  // Loads what every track's pipeline needs as the engine starts (warm_up.cpp).
  void warmUp();
  // GStreamer is loaded and the output chosen once, on the engine's thread.
  bool ready() {
    if (output.sink.empty() && gstreamerReady()) output = chooseSoundOutput();
    return !output.sink.empty();
  }
  bool live() const { return track && track->phase != TrackPhase::Failed; }
  bool playing() const { return live() && !track->paused && !track->ended; }
  template <class Work>
  void toMain(Work work) {
    onMainThread([alive = alive, work = std::move(work)]() mutable {
      if (!alive.expired()) work();
    });
  }
  void answer(Answer answer, Result<Json> result) {
    toMain([answer = std::move(answer), result = std::move(result)] { answer(result); });
  }

  Open open;
  Listener listener;
  std::shared_ptr<const MeasuredFiles> measuredFiles;
  std::weak_ptr<void> alive;
  EngineTimings timings;
  GMainContextPtr context;
  GMainLoopPtr loop;
  SoundOutput output;
  // Engine thread only, from here on.
  std::optional<Track> track;
  Purrs purrs;
  AnalyserTap tap;
  double volume = 1;
  LoudnessMode loudness = LoudnessMode::Off;
  bool visible = false;
  unsigned hiddenTicks = 0;
  // What the page was last told of the playing position shows; none since it was last shown.
  std::optional<ShownPosition> reportedShown;
  std::chrono::milliseconds frameInterval = kAnalyserFrameInterval;
  AttachedSource ticker;
  AttachedSource framer;
  LatestValue<AnalyserFrame> framesToDraw;
  std::thread thread;
};

}  // namespace quorl::gtk
