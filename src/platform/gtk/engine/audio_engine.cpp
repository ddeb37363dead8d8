#include "platform/gtk/engine/audio_engine.h"

#include <gio/gio.h>

#include <cmath>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "lib/latest_value.h"
#include "lib/wav_header.h"
#include "platform/gtk/engine/analyser_tap.h"
#include "platform/gtk/engine/leveller.h"
#include "platform/gtk/engine/sink_tags.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/gst/gstreamer.h"
#include "platform/gtk/gst/stuck_pipeline.h"

namespace quorl::gtk {
namespace {

// A track that waits this long, prerolled and never played, is parked: pulsesink holds a stream
// prerolled but never started as though its clock had run on, and would start it as many seconds
// late as it waited.
constexpr guint kParkAfterMs = 1000;
// How often a playing track's position is reported, and the watchdog looks.
constexpr guint kTickMs = 250;
// A track asked to play that has not moved for this long is shown paused until it moves again.
constexpr gint64 kStalledAfter = G_USEC_PER_SEC;
// While the page is hidden, one tick in this many reports the position.
constexpr unsigned kHiddenTickEvery = 4;
// playbin's flags: audio only; with a sound server the volume is left to the sink, which applies
// it to the stream at once instead of to the samples already queued for the sound card.
constexpr guint kAudioOnly = 0x2;
constexpr guint kSoftVolume = 0x10;
// The samples flow to the sound card as interleaved 32-bit floats, the form the visualizer's
// frames are computed from, after their loudness has been evened out (when asked to; see
// Leveller), so the visualizer sees what is heard.
std::string soundOutput(LoudnessMode loudness, const std::string& sink) {
  std::string chain = "audioconvert ! audio/x-raw,format=F32LE,layout=interleaved ! ";
  // The gain stays within full scale by itself; the limiter is there should a file's measure
  // ever fall short of what it plays.
  if (loudness != LoudnessMode::Off) chain += "volume name=loudness ! rglimiter ! ";
  return chain + "capsfilter name=tap caps=audio/x-raw,format=F32LE,layout=interleaved ! " + sink;
}

void destroySource(GSource* source) {
  g_source_destroy(source);
  g_source_unref(source);
}
// A source attached to the engine's context, taken off it when let go.
using AttachedSource = Owned<GSource, destroySource>;

// Calls `work` from `source`, on `context`, for as long as it answers true.
AttachedSource attach(GSource* raw, GMainContext* context, std::function<bool()> work) {
  AttachedSource source(raw);
  using Work = std::function<bool()>;
  g_source_set_callback(
      source.get(), +[](gpointer data) -> gboolean { return (*static_cast<Work*>(data))(); },
      std::make_unique<Work>(std::move(work)).release(),
      +[](gpointer data) { std::unique_ptr<Work>(static_cast<Work*>(data)); });
  g_source_attach(source.get(), context);
  return source;
}

// Hands each message of `pipeline`'s bus to `take`, on `context`.
AttachedSource watchBus(GstElement* pipeline, GMainContext* context,
                        std::function<void(GstMessage*)> take) {
  GObjectPtr<GstBus> bus(gst_element_get_bus(pipeline));
  AttachedSource source(gst_bus_create_watch(bus.get()));
  using Take = std::function<void(GstMessage*)>;
  g_source_set_callback(
      source.get(), G_SOURCE_FUNC(+[](GstBus*, GstMessage* message, gpointer data) -> gboolean {
        (*static_cast<Take*>(data))(message);
        return G_SOURCE_CONTINUE;
      }),
      std::make_unique<Take>(std::move(take)).release(),
      +[](gpointer data) { std::unique_ptr<Take>(static_cast<Take*>(data)); });
  g_source_attach(source.get(), context);
  return source;
}

gint64 now() { return g_get_monotonic_time(); }

// The file already opened and judged, reached again through its descriptor, so a path swapped
// since cannot redirect it.
std::string uriOf(const FileDescriptor& file) {
  const auto location = "/proc/self/fd/" + std::to_string(file.get());
  GCharPtr uri(g_filename_to_uri(location.c_str(), nullptr, nullptr));
  return uri.get();
}

// What playbin's streaming thread hands over to the next track when the loaded one is about to
// finish, and what it took: shared with the signal's closure, which may outlive the track when
// its pipeline is let go on a thread of its own.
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
  bool revoked = false;
  bool cutOff = false;
  // The stream group the sound output was last given.
  std::optional<guint> group;
};
using SharedHandoff = std::shared_ptr<Handoff>;

// On the sound output's way in, on a streaming thread: a revoked next track's start becomes the
// end of the one before, whose last samples still play out.
GstPadProbeReturn cutOffRevoked(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto& handoff = **static_cast<SharedHandoff*>(data);
  std::lock_guard lock(handoff.mutex);
  if (handoff.cutOff) return GST_PAD_PROBE_DROP;
  if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM)) {
    return GST_PAD_PROBE_OK;
  }
  auto* event = GST_PAD_PROBE_INFO_EVENT(info);
  guint group = 0;
  if (GST_EVENT_TYPE(event) != GST_EVENT_STREAM_START || !gst_event_parse_group_id(event, &group)) {
    return GST_PAD_PROBE_OK;
  }
  const bool next = handoff.group && *handoff.group != group;
  handoff.group = group;
  if (!next || !handoff.revoked) return GST_PAD_PROBE_OK;
  handoff.cutOff = true;
  GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_eos();
  gst_event_unref(event);
  return GST_PAD_PROBE_OK;
}

// Called on a streaming thread, with the last of the loaded track's data decoded: the uri set now
// is the next stream of the same pipeline, which the sink plays on from the last sample.
void onAboutToFinish(GstElement* playbin, gpointer data) {
  auto& handoff = **static_cast<SharedHandoff*>(data);
  std::lock_guard lock(handoff.mutex);
  if (!handoff.armed) return;
  g_object_set(playbin, "uri", handoff.armed->uri.c_str(), nullptr);
  handoff.taken = handoff.armed->serial;
  handoff.armed.reset();
}

void releaseHandoff(gpointer data) {
  std::unique_ptr<SharedHandoff>(static_cast<SharedHandoff*>(data));
}
void releaseHandoffClosure(gpointer data, GClosure*) { releaseHandoff(data); }

double seconds(gint64 nanoseconds) { return double(nanoseconds) / GST_SECOND; }

std::optional<double> query(GstElement* element, gboolean (*how)(GstElement*, GstFormat, gint64*)) {
  gint64 value = -1;
  if (!how(element, GST_FORMAT_TIME, &value) || value < 0) return std::nullopt;
  return seconds(value);
}

std::string errorText(GstMessage* message) {
  GError* raw = nullptr;
  gst_message_parse_error(message, &raw, nullptr);
  GErrorPtr error(raw);
  return std::string("cannot play the file: ") + (error ? error->message : "unknown error");
}

struct Output {
  std::string sink;
  guint flags = kAudioOnly;
};

// The sink chosen once: the sound server's own where one answers, so the volume is the stream's;
// else whatever the system offers, with the volume applied to the samples.
Output chooseOutput() {
  if (GstElement* pulse = gst_element_factory_make("pulsesink", nullptr)) {
    Pipeline probe(GST_ELEMENT(gst_object_ref_sink(pulse)));
    if (gst_element_set_state(pulse, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
      return {"pulsesink", kAudioOnly};
    }
  }
  return {"autoaudiosink", kAudioOnly | kSoftVolume};
}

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
  std::optional<Following> joining;
  SharedHandoff handoff = std::make_shared<Handoff>();
  // The stream group playing now: a new one is the next track under way.
  std::optional<guint> group;
  // Whether its output evens out loudness, and how; the next runs on in the same output.
  bool evened = false;
  std::shared_ptr<Leveller> leveller;
  Pipeline playbin;
  AttachedSource bus;
  AttachedSource parking;
  bool prerolled = false;
  bool played = false;
  // Stopped back at READY while it waits to be played, and on its way back from there.
  bool parked = false;
  bool unparking = false;
  bool paused = true;
  bool ended = false;
  bool seeking = false;
  bool failed = false;
  // Asked to play, it has stopped moving: nothing is heard, so it is reported paused while the
  // watchdog waits to see whether it moves again.
  bool stalled = false;
  double currentTime = 0;
  std::optional<double> duration;
  // What the analysis measured of its file, once it has.
  std::optional<MeasuredAudio> measured;
  std::optional<double> pendingSeek;
  int seeksReceived = 0;
  int seeksDone = 0;
  gint64 waitingSince = 0;  // load, seek, or last movement while playing
  // The pipeline's position at the last tick; while a next track is handed over it runs on
  // without the track's own time, and only this tells whether it still moves.
  std::optional<double> lastPosition;
};

}  // namespace

struct AudioEngine::Core {
  Core(Open open, std::string purr, Listener listener,
       std::shared_ptr<const MeasuredFiles> measuredFiles, std::weak_ptr<void> alive);
  ~Core();

  struct Purr {
    Pipeline pipeline;
    AttachedSource bus;
    Answer answer;
  };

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
  void playPurr(double volume, Answer answer);
  void onMessage(GstMessage* message);
  void onPurrMessage(Purr* purr, GstMessage* message);
  void tick();
  void showStalled(bool stalled);
  void armParking();
  void park();
  void parkEnded();
  std::optional<double> length();
  void learnDuration();
  void learnMeasure();
  void levelByMeasure();
  void sendFrame();
  void fail(const std::string& message, bool stuck);
  void release(Track& gone);
  void emit(const char* type, const std::string& error = {});
  void followState();
  // GStreamer is loaded and the output chosen at the first sound, not at the player's start.
  bool ready() {
    if (output.sink.empty() && gstreamerReady()) output = chooseOutput();
    return !output.sink.empty();
  }
  bool playing() const { return track && !track->failed && !track->paused && !track->ended; }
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
  GBytesPtr purrBytes;
  Listener listener;
  std::shared_ptr<const MeasuredFiles> measuredFiles;
  std::weak_ptr<void> alive;
  GMainContextPtr context;
  GMainLoopPtr loop;
  Output output;
  // Engine thread only, from here on.
  std::optional<Track> track;
  std::list<Purr> purrs;
  AnalyserTap tap;
  double volume = 1;
  LoudnessMode loudness = LoudnessMode::Off;
  bool visible = false;
  unsigned hiddenTicks = 0;
  std::chrono::milliseconds frameInterval = kAnalyserFrameInterval;
  AttachedSource ticker;
  AttachedSource framer;
  LatestValue<AnalyserFrame> framesToDraw;
  std::thread thread;
};

AudioEngine::Core::Core(Open open, std::string purr, Listener listener,
                        std::shared_ptr<const MeasuredFiles> measuredFiles,
                        std::weak_ptr<void> alive)
    : open(std::move(open)),
      purrBytes(g_bytes_new(purr.data(), purr.size())),
      listener(std::move(listener)),
      measuredFiles(std::move(measuredFiles)),
      alive(std::move(alive)),
      context(g_main_context_new()),
      loop(g_main_loop_new(context.get(), FALSE)) {
  // Calls are queued onto the context only once its loop owns it: before that, GLib would run
  // them on the calling thread.
  std::promise<void> running;
  thread = std::thread([this, &running] {
    g_main_context_push_thread_default(context.get());
    AttachedSource started(g_idle_source_new());
    g_source_set_callback(
        started.get(),
        +[](gpointer data) -> gboolean {
          static_cast<std::promise<void>*>(data)->set_value();
          return G_SOURCE_REMOVE;
        },
        &running, nullptr);
    g_source_attach(started.get(), context.get());
    g_main_loop_run(loop.get());
    // Everything GStreamer is let go on the thread that made it.
    framer.reset();
    ticker.reset();
    if (track) release(*track);
    track.reset();
    purrs.clear();
    g_main_context_pop_thread_default(context.get());
  });
  running.get_future().wait();
}

AudioEngine::Core::~Core() {
  onContext(context.get(), [this] { g_main_loop_quit(loop.get()); });
  thread.join();
}

void AudioEngine::Core::handle(command::MediaCall call, Answer reply) {
  std::visit(
      [&](auto& operation) {
        using Operation = std::decay_t<decltype(operation)>;
        if constexpr (std::is_same_v<Operation, command::PlayPurr>) {
          return playPurr(operation.volume, std::move(reply));
        } else if constexpr (std::is_same_v<Operation, command::PlayMedia>) {
          return answer(std::move(reply), play());
        } else {
          if constexpr (std::is_same_v<Operation, command::LoadMedia>) {
            load(operation.source, operation.serial);
          } else if constexpr (std::is_same_v<Operation, command::SetNextMedia>) {
            setNext(operation.next);
          } else if constexpr (std::is_same_v<Operation, command::PauseMedia>) {
            pause();
          } else if constexpr (std::is_same_v<Operation, command::SeekMedia>) {
            seek(operation.seconds);
          } else if constexpr (std::is_same_v<Operation, command::SetMediaVolume>) {
            setVolume(operation.volume);
          } else if constexpr (std::is_same_v<Operation, command::SetLoudness>) {
            setLoudness(operation.mode);
          } else if constexpr (std::is_same_v<Operation, command::ShowAnalyserFrames>) {
            visible = operation.visible;
            followState();
          }
          answer(std::move(reply), Json(nullptr));
        }
      },
      call);
}

void AudioEngine::Core::load(const command::MediaSource& source, int serial) {
  if (track) release(*track);
  track.reset();
  tap.clear();
  track.emplace().serial = serial;
  track->waitingSince = now();
  auto file = open(source);
  if (!file.ok()) return fail(file.error().message, false);
  if (auto fault = wavFileFault(file.value().get())) {
    return fail("cannot play the file: " + *fault, false);
  }
  if (!ready()) return fail("the audio engine cannot start", false);
  track->file = std::move(file.value());
  build();
}

// A playbin for the track's file, on its way to PAUSED.
void AudioEngine::Core::build() {
  track->evened = loudness != LoudnessMode::Off;
  track->leveller.reset();
  track->handoff = std::make_shared<Handoff>();
  track->group.reset();
  track->joining.reset();
  track->prerolled = false;
  track->parked = false;
  track->unparking = false;
  track->waitingSince = now();
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) return fail("the audio engine cannot start", false);
  track->playbin = Pipeline(GST_ELEMENT(gst_object_ref_sink(playbin)));
  GErrorPtr error;
  GstElement* sink =
      gst_parse_bin_from_description(soundOutput(loudness, output.sink).c_str(), TRUE, out(error));
  if (!sink) return fail("the sound output cannot start", false);
  if (GObjectPtr<GstElement> caps(gst_bin_get_by_name(GST_BIN(sink), "tap")); caps) {
    GObjectPtr<GstPad> pad(gst_element_get_static_pad(caps.get(), "src"));
    tap.attach(pad.get());
    shortenTagsAt(pad.get());
  }
  if (GObjectPtr<GstPad> input(gst_element_get_static_pad(sink, "sink")); input) {
    gst_pad_add_probe(input.get(),
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                      GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      cutOffRevoked, std::make_unique<SharedHandoff>(track->handoff).release(),
                      releaseHandoff);
    // After the cut: a stream that is not played is not evened out either.
    if (GObjectPtr<GstElement> gain(gst_bin_get_by_name(GST_BIN(sink), "loudness")); gain) {
      track->leveller = std::make_shared<Leveller>(std::move(gain), loudness);
      Leveller::watch(input.get(), track->leveller);
    }
  }
  g_object_set(playbin, "flags", output.flags, "audio-sink", sink, "volume", volume, "uri",
               uriOf(track->file).c_str(), nullptr);
  g_signal_connect_data(playbin, "about-to-finish", G_CALLBACK(onAboutToFinish),
                        std::make_unique<SharedHandoff>(track->handoff).release(),
                        releaseHandoffClosure, GConnectFlags(0));

  track->bus =
      watchBus(playbin, context.get(), [this](GstMessage* message) { onMessage(message); });
  if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    // The reason, if any, is on the bus and follows as an error; this one stands in for none.
    return fail("cannot play the file", false);
  }
  followState();
}

void AudioEngine::Core::setNext(const std::optional<command::FollowingMedia>& wanted) {
  if (!track || track->failed || !track->playbin) return;
  {
    // One already handed over is taken back: the track ends where it would have started, and
    // what is said now waits for the track's next pipeline.
    std::lock_guard lock(track->handoff->mutex);
    if (track->handoff->taken && !track->handoff->revoked) {
      track->handoff->revoked = true;
      track->joining = std::move(track->next);
    }
    track->handoff->armed.reset();
  }
  track->next.reset();
  if (!wanted) return;
  // A file that cannot be opened, or whose header the decoder would trust to its cost, is not
  // joined: the track ends, and the page's load of the next one meets the same refusal and shows
  // it.
  auto file = open(wanted->source);
  if (!file.ok() || wavFileFault(file.value().get())) return;
  track->next = Following{wanted->serial, std::move(file.value())};
  armNext();
}

// The next track is handed over only into an output built as the loudness mode asks: turning the
// evening out on or off takes a track of its own, loaded afresh.
void AudioEngine::Core::armNext() {
  std::lock_guard lock(track->handoff->mutex);
  if (track->handoff->taken || track->handoff->revoked) return;
  track->handoff->armed.reset();
  if (track->next && track->evened == (loudness != LoudnessMode::Off)) {
    track->handoff->armed = Handoff::Armed{track->next->serial, uriOf(track->next->file)};
  }
}

// Between the handoff and the next stream's start the loaded track's last samples still play,
// while the pipeline's position already counts the next one's.
bool AudioEngine::Core::handingOver() {
  std::lock_guard lock(track->handoff->mutex);
  return track->handoff->taken.has_value();
}

// The track ended after all, so what was handed over did not start; answers whether it was taken
// back, and the track's end was where it would have started.
bool AudioEngine::Core::endHandoff() {
  std::lock_guard lock(track->handoff->mutex);
  track->handoff->taken.reset();
  return track->handoff->revoked;
}

void AudioEngine::Core::onStreamStart(GstMessage* message) {
  guint group = 0;
  if (!gst_message_parse_group_id(message, &group)) return;
  if (!track->group || *track->group == group) {
    track->group = group;
    learnMeasure();
    return levelByMeasure();
  }
  track->group = group;
  std::optional<int> taken;
  {
    // Taken back too late: it started before the sound output heard otherwise, and it plays.
    std::lock_guard lock(track->handoff->mutex);
    taken = std::exchange(track->handoff->taken, std::nullopt);
    track->handoff->revoked = false;
  }
  auto& t = *track;
  auto& started = t.joining ? t.joining : t.next;
  if (!taken || !started || started->serial != *taken) return;
  // The same pipeline plays on, so its volume, loudness and tap carry over; what the page knows
  // of the track starts over under the next one's serial. What was said after a handoff was taken
  // back was said for the track before: the page hears of the advance and says again.
  t.serial = started->serial;
  t.file = std::move(started->file);
  t.joining.reset();
  t.next.reset();
  t.ended = false;
  t.seeking = false;
  t.currentTime = 0;
  t.duration.reset();
  t.measured.reset();
  t.pendingSeek.reset();
  t.seeksReceived = 0;
  t.seeksDone = 0;
  t.waitingSince = now();
  emit("advance");
  learnMeasure();
  learnDuration();
  followState();
}

Result<Json> AudioEngine::Core::play() {
  if (!track || track->failed) return Error{"nothing is loaded that can play"};
  // Playing a track that has ended starts it over.
  if (track->ended) {
    parkEnded();
    track->currentTime = 0;
  }
  if (track->paused) {
    track->paused = false;
    track->stalled = false;
    track->played = true;
    track->parking.reset();
    track->waitingSince = now();
    if (track->parked) {
      // Prerolled afresh, taken to where it stands, then played (see onMessage).
      track->parked = false;
      track->unparking = true;
      if (track->currentTime > 0) track->pendingSeek = track->currentTime;
      gst_element_set_state(track->playbin.get(), GST_STATE_PAUSED);
    } else {
      gst_element_set_state(track->playbin.get(), GST_STATE_PLAYING);
    }
    emit("play");
  }
  followState();
  return Json(nullptr);
}

void AudioEngine::Core::pause() {
  if (!track || track->failed || track->paused) return;
  track->paused = true;
  track->stalled = false;
  track->unparking = false;
  if (auto position = query(track->playbin.get(), gst_element_query_position);
      position && !track->seeking && !track->ended && !handingOver()) {
    track->currentTime = *position;
  }
  gst_element_set_state(track->playbin.get(), GST_STATE_PAUSED);
  emit("timeupdate");
  emit("pause");
  followState();
}

void AudioEngine::Core::seek(double target) {
  if (!track || track->failed) return;
  parkEnded();
  ++track->seeksReceived;
  if (track->duration) target = std::min(target, *track->duration);
  track->currentTime = target;
  track->ended = false;
  track->seeking = true;
  track->waitingSince = now();
  if (track->parked) {
    // Nothing to move: it is taken there when it plays.
    track->seeking = false;
    track->seeksDone = track->seeksReceived;
    emit("seeked");
  } else if (track->prerolled && !track->unparking) {
    startSeek(target);
  } else {
    track->pendingSeek = target;
  }
}

void AudioEngine::Core::startSeek(double target) {
  const auto position = static_cast<gint64>(std::llround(target * GST_SECOND));
  if (!gst_element_seek_simple(track->playbin.get(), GST_FORMAT_TIME,
                               GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                               position)) {
    // Nothing will come of it: the seek is over where it stands.
    track->seeking = false;
    track->seeksDone = track->seeksReceived;
    emit("seeked");
  }
}

void AudioEngine::Core::setVolume(double level) {
  volume = level;
  if (track && track->playbin) g_object_set(track->playbin.get(), "volume", volume, nullptr);
}

void AudioEngine::Core::setLoudness(LoudnessMode mode) {
  loudness = mode;
  // Between track and album gain the playing track follows at once; turning the evening out on
  // or off takes the next track, whose output is built for it.
  if (!track || !track->playbin) return;
  armNext();
  if (mode != LoudnessMode::Off && track->leveller) track->leveller->setMode(mode);
}

void AudioEngine::Core::onMessage(GstMessage* message) {
  if (!track || track->failed) return;
  auto* playbin = track->playbin.get();
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
      return fail(errorText(message), false);
    case GST_MESSAGE_STREAM_START:
      return onStreamStart(message);
    case GST_MESSAGE_EOS:
      track->ended = true;
      track->seeking = false;
      if (track->duration) track->currentTime = *track->duration;
      gst_element_set_state(playbin, GST_STATE_PAUSED);
      emit("timeupdate");
      if (!track->paused) {
        track->paused = true;
        emit("pause");
      }
      emit("ended");
      if (endHandoff()) {
        // Its playbin went on into the stream taken back: a play or a seek of this track finds
        // its own file again in a pipeline built afresh, which takes what was said since.
        track->bus.reset();
        track->playbin = Pipeline();
        build();
        armNext();
      }
      return followState();
    case GST_MESSAGE_DURATION_CHANGED:
      return learnDuration();
    case GST_MESSAGE_ASYNC_DONE:
      track->waitingSince = now();
      if (!track->prerolled) {
        track->prerolled = true;
        track->duration = length();
        emit("loadedmetadata");
        if (auto target = std::exchange(track->pendingSeek, std::nullopt)) {
          startSeek(*target);
        } else {
          armParking();
        }
        return followState();
      }
      if (track->unparking) {
        if (auto target = std::exchange(track->pendingSeek, std::nullopt)) {
          startSeek(*target);
          return followState();
        }
        track->unparking = false;
        gst_element_set_state(playbin, GST_STATE_PLAYING);
      }
      if (track->seeking) {
        track->seeking = false;
        track->seeksDone = track->seeksReceived;
        emit("seeked");
        emit("timeupdate");
        armParking();
      }
      return followState();
    default:
      return;
  }
}

void AudioEngine::Core::armParking() {
  if (track->played || !track->paused || track->seeking || track->parked) return;
  track->parking = attach(g_timeout_source_new(kParkAfterMs), context.get(), [this] {
    park();
    return false;
  });
}

// After its end, a flushing seek now and then leaves pulsesink's stream never started again, and
// the track would stand still: an ended track is parked instead, to be prerolled afresh where it is
// asked to play.
void AudioEngine::Core::parkEnded() {
  if (!track->ended) return;
  track->ended = false;
  if (!track->prerolled || track->parked) return;
  gst_element_set_state(track->playbin.get(), GST_STATE_READY);
  track->parked = true;
}

void AudioEngine::Core::park() {
  if (!track || track->failed || track->played || !track->paused || track->seeking) return;
  // Once the next file is handed over, the pipeline's source is that file: prerolled afresh, it
  // would start there rather than at this track, so a track taken near its end stays as it is.
  if (handingOver()) return;
  gst_element_set_state(track->playbin.get(), GST_STATE_READY);
  track->parked = true;
}

void AudioEngine::Core::tick() {
  if (!track || track->failed) return;
  learnMeasure();
  if (track->prerolled && !track->duration) learnDuration();
  const bool waiting = !track->prerolled || track->seeking;
  if (!waiting && playing()) {
    const auto position = query(track->playbin.get(), gst_element_query_position);
    if (position && position != track->lastPosition) {
      track->lastPosition = position;
      track->waitingSince = now();
      showStalled(false);
      if (handingOver()) return;
      track->currentTime = *position;
      // A hidden page shows no time: it hears it once a second, which keeps its position and
      // the desktop's near enough while costing it little.
      if (visible || ++hiddenTicks % kHiddenTickEvery == 0) emit("timeupdate");
      return;
    }
  } else if (!waiting) {
    return;
  }
  if (playing() && now() - track->waitingSince > kStalledAfter) showStalled(true);
  if (now() - track->waitingSince > kNoProgressLimit) {
    fail(!track->prerolled ? "cannot play the file: it never became ready"
         : track->seeking  ? "cannot play the file: a seek never ended"
                           : "cannot play the file: playback stopped moving",
         true);
  }
}

void AudioEngine::Core::showStalled(bool stalled) {
  if (track->stalled == stalled) return;
  track->stalled = stalled;
  emit(stalled ? "pause" : "play");
}

// The track's length: the one the analysis decoded, once it has; before that the pipeline's, which
// for a file whose header gives none (raw AAC, an MP3 without a Xing frame) is an estimate from
// its bit rate, and comes only once it plays.
std::optional<double> AudioEngine::Core::length() {
  if (track->measured) return track->measured->duration;
  return query(track->playbin.get(), gst_element_query_duration);
}

// Asked for at every tick while unknown, and whenever it may have changed.
void AudioEngine::Core::learnDuration() {
  if (auto duration = length(); duration && duration != track->duration) {
    track->duration = duration;
    emit("durationchange");
  }
}

// What the analysis measured of the file that plays, asked for until it has come.
void AudioEngine::Core::learnMeasure() {
  if (track->measured) return;
  const auto identity = identityOf(track->file.get());
  track->measured = identity ? measuredFiles->find(*identity) : std::nullopt;
  if (!track->measured) return;
  levelByMeasure();
  learnDuration();
}

// The stream that plays may be raised as far as its file's loudest sample allows, once known.
void AudioEngine::Core::levelByMeasure() {
  if (track->leveller && track->group && track->measured) {
    track->leveller->measured(*track->group, track->measured->peak);
  }
}

void AudioEngine::Core::sendFrame() {
  if (!playing() || track->seeking) return;
  const auto position = query(track->playbin.get(), gst_element_query_position);
  if (!position) return;
  if (auto frame = tap.frameAt(static_cast<std::int64_t>(*position * GST_SECOND))) {
    // A window kept from drawing finds the latest frame waiting, not a queue of them.
    if (framesToDraw.put(*frame)) {
      toMain([this] {
        if (auto latest = framesToDraw.take()) listener.frame(*latest);
      });
    }
  }
}

void AudioEngine::Core::fail(const std::string& message, bool stuck) {
  if (!track->paused) {
    track->paused = true;
    emit("pause");
  }
  track->failed = true;
  track->seeking = false;
  emit("error", message);
  track->bus.reset();
  if (stuck) release(*track);
  track->playbin = Pipeline();
  followState();
}

// A pipeline that has not prerolled or is seeking may be stuck in a demuxer that never gives its
// thread back, and stopping it would wait for ever: it is let go on a thread of its own, and the
// engine goes on with the next file.
void AudioEngine::Core::release(Track& gone) {
  if (!gone.playbin || (gone.prerolled && !gone.seeking && !gone.failed)) return;
  gone.bus.reset();
  releaseAside(std::move(gone.playbin), std::move(gone.file), std::move(gone.next),
               std::move(gone.joining));
}

void AudioEngine::Core::emit(const char* type, const std::string& error) {
  const auto& t = *track;
  Json event{
      {"type", type},
      {"serial", t.serial},
      {"paused", t.paused || t.stalled},
      {"ended", t.ended},
      {"seeking", t.seeking},
      {"currentTime", t.currentTime},
      {"duration", t.duration ? Json(*t.duration) : Json(nullptr)},
      {"seeks", t.seeksDone},
  };
  if (!error.empty()) event["error"] = error;
  const EngineState heard{!t.failed, t.paused || t.stalled, t.currentTime,
                          std::string_view(type) == "seeked"};
  toMain([this, event = std::move(event), heard] {
    listener.media(event);
    listener.heard(heard);
  });
}

// The clocks run only while they have work: the watchdog while a track is loading, seeking or
// playing, the frames while it plays and the page is shown.
void AudioEngine::Core::followState() {
  const bool busy = track && !track->failed && (!track->prerolled || track->seeking || playing());
  const auto every = [this](guint ms, void (Core::*work)()) {
    return attach(g_timeout_source_new(ms), context.get(), [this, work] {
      (this->*work)();
      return true;
    });
  };
  if (busy && !ticker) ticker = every(kTickMs, &Core::tick);
  if (!busy) ticker.reset();
  const bool drawing = visible && playing();
  if (drawing && !framer)
    framer = every(static_cast<guint>(frameInterval.count()), &Core::sendFrame);
  if (!drawing) framer.reset();
}

void AudioEngine::Core::playPurr(double level, Answer reply) {
  GErrorPtr error;
  GstElement* parsed = !ready() ? nullptr
                                : gst_parse_launch(
                                      "giostreamsrc name=source ! decodebin ! audioconvert ! "
                                      "audioresample ! volume name=volume ! autoaudiosink",
                                      out(error));
  if (!parsed) return answer(std::move(reply), Error{"the purr cannot play"});
  auto& purr = purrs.emplace_back();
  purr.pipeline = Pipeline(GST_ELEMENT(gst_object_ref_sink(parsed)));
  purr.answer = std::move(reply);
  GObjectPtr<GstElement> source(gst_bin_get_by_name(GST_BIN(parsed), "source"));
  GObjectPtr<GstElement> gain(gst_bin_get_by_name(GST_BIN(parsed), "volume"));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(purrBytes.get()));
  g_object_set(source.get(), "stream", stream.get(), nullptr);
  g_object_set(gain.get(), "volume", level, nullptr);
  purr.bus = watchBus(parsed, context.get(),
                      [this, at = &purr](GstMessage* message) { onPurrMessage(at, message); });
  if (gst_element_set_state(parsed, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    answer(std::move(purr.answer), Error{"the purr cannot play"});
    purrs.pop_back();
  }
}

void AudioEngine::Core::onPurrMessage(Purr* purr, GstMessage* message) {
  const auto type = GST_MESSAGE_TYPE(message);
  if (type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR) return;
  answer(std::move(purr->answer), type == GST_MESSAGE_EOS
                                      ? Result<Json>(Json(nullptr))
                                      : Result<Json>(Error{errorText(message)}));
  // Not from inside its own bus callback: the watch goes with the purr. The context keeps the idle
  // source until it has run.
  GSourcePtr(attach(g_idle_source_new(), context.get(), [this, purr] {
               purrs.remove_if([purr](const Purr& candidate) { return &candidate == purr; });
               return false;
             }).release());
}

AudioEngine::AudioEngine(Open open, std::string purr, Listener listener,
                         std::shared_ptr<const MeasuredFiles> measured)
    : core_(std::make_unique<Core>(std::move(open), std::move(purr), std::move(listener),
                                   std::move(measured), lifetime_.watch())) {}

AudioEngine::~AudioEngine() = default;

void AudioEngine::stop() {
  onContext(core_->context.get(), [core = core_.get()] {
    if (core->track) core->release(*core->track);
    core->track.reset();
    core->tap.clear();
    core->purrs.clear();
    core->visible = false;
    core->followState();
  });
}

void AudioEngine::setFrameInterval(std::chrono::milliseconds interval) {
  onContext(core_->context.get(), [core = core_.get(), interval] {
    core->frameInterval = interval;
    core->framer.reset();
    core->followState();
  });
}

void AudioEngine::call(command::MediaCall call, Answer answer) {
  onContext(core_->context.get(),
            [core = core_.get(), call = std::move(call), answer = std::move(answer)]() mutable {
              core->handle(std::move(call), std::move(answer));
            });
}

}  // namespace quorl::gtk
