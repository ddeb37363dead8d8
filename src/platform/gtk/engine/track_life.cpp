#include "platform/gtk/engine/worker.h"

#include "lib/wav_header.h"
#include "platform/gtk/engine/media_event.h"
#include "platform/gtk/engine/sink_tags.h"
#include "platform/gtk/gst/bus_watch.h"
#include "platform/gtk/gst/stuck_pipeline.h"

namespace quorl::gtk {

void AudioEngine::Worker::load(const command::MediaSource& source, int serial) {
  if (track) release(*track);
  track.reset();
  tap.clear();
  track.emplace().serial = serial;
  track->waitingSince = now();
  // What was known of the track before is gone: the desktop shows this one from its start.
  emit("emptied");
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
void AudioEngine::Worker::build() {
  track->levelling = loudness != LoudnessMode::Off;
  track->leveller.reset();
  track->handoff = std::make_shared<Handoff>();
  track->group.reset();
  track->takenBackNext.reset();
  track->waitingSince = now();
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) return fail("the audio engine cannot start", false);
  track->playbin = Pipeline(GST_ELEMENT(gst_object_ref_sink(playbin)));
  GErrorPtr error;
  GstElement* sink = gst_parse_bin_from_description(soundOutputChain(loudness, output.sink).c_str(),
                                                    TRUE, out(error));
  if (!sink) return fail("the sound output cannot start", false);
  if (GObjectPtr<GstElement> caps(gst_bin_get_by_name(GST_BIN(sink), "tap")); caps) {
    GObjectPtr<GstPad> pad(gst_element_get_static_pad(caps.get(), "src"));
    tap.attach(pad.get());
    shortenTagsAt(pad.get());
  }
  track->output = GObjectPtr<GstElement>(gst_bin_get_by_name(GST_BIN(sink), "output"));
  if (GObjectPtr<GstPad> input(gst_element_get_static_pad(sink, "sink")); input) {
    endWhereTakenBackStarts(input.get(), track->handoff);
    // After the cut: a stream that is not played is not evened out either.
    if (GObjectPtr<GstElement> gain(gst_bin_get_by_name(GST_BIN(sink), "loudness")); gain) {
      track->leveller = std::make_shared<Leveller>(std::move(gain), loudness);
      Leveller::watch(input.get(), track->leveller);
    }
  }
  g_object_set(playbin, "flags", output.flags, "audio-sink", sink, "volume", volume, "uri",
               uriOf(track->file).c_str(), nullptr);
  handOverNearTheEnd(playbin, track->handoff);

  track->bus =
      watchBus(playbin, context.get(), [this](GstMessage* message) { onMessage(message); });
  if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    // The reason, if any, is on the bus and follows as an error; this one stands in for none.
    return fail("cannot play the file", false);
  }
  updateClocks();
}

void AudioEngine::Worker::onMessage(GstMessage* message) {
  if (!live()) return;
  auto* playbin = track->playbin.get();
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
      return fail(errorText(message), false);
    case GST_MESSAGE_STREAM_START:
      return onStreamStart(message);
    case GST_MESSAGE_EOS:
      track->ended = true;
      track->seeking = false;
      track->pendingSeek.reset();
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
        move(TrackCue::Built);
        build();
        armNext();
      }
      return updateClocks();
    case GST_MESSAGE_DURATION_CHANGED:
      return learnDuration();
    case GST_MESSAGE_ASYNC_DONE:
      return onPrerolled();
    default:
      return;
  }
}

// Its pipeline has prerolled, or ended a seek, or both. The track's life moves on from here; what
// moves it, and where to, after() writes down.
void AudioEngine::Worker::onPrerolled() {
  track->waitingSince = now();
  const auto phase = track->phase;
  if (phase == TrackPhase::Restarting) {
    // Made afresh where it stood: taken back there like one prerolled again after READY.
    move(TrackCue::Prerolled);
  }
  if (auto target = std::exchange(track->pendingSeek, std::nullopt)) {
    // Where it was sent while it loaded, returns, or was seeking already.
    if (phase == TrackPhase::Loading) {
      move(TrackCue::Prerolled);
      track->duration = length();
      emit("loadedmetadata");
    }
    startSeek(*target);
    return updateClocks();
  }
  if (phase == TrackPhase::Loading) {
    move(TrackCue::Prerolled);
    track->duration = length();
    emit("loadedmetadata");
    holdAtReadyLater();
    return updateClocks();
  }
  if (track->phase == TrackPhase::Returning) {
    move(TrackCue::Prerolled);
    if (!track->paused) gst_element_set_state(track->playbin.get(), GST_STATE_PLAYING);
  }
  if (track->seeking) {
    endSeek();
    emit("timeupdate");
    holdAtReadyLater();
  }
  updateClocks();
}

bool AudioEngine::Worker::move(TrackCue cue) {
  const auto next = after(track->phase, cue);
  if (next) track->phase = *next;
  return next.has_value();
}

// A track that waits prerolled and never played is held at READY: pulsesink holds a stream
// prerolled but never started as though its clock had run on, and would start it as many seconds
// late as it waited.
void AudioEngine::Worker::holdAtReadyLater() {
  if (track->played || !track->paused || track->seeking) return;
  if (track->phase != TrackPhase::Standing) return;
  const auto after = static_cast<guint>(timings.holdAtReadyAfter.count());
  track->readyHold = attach(g_timeout_source_new(after), context.get(), [this] {
    holdAtReady();
    return false;
  });
}

// After its end, a flushing seek now and then leaves pulsesink's stream never started again, and
// the track would stand still: an ended track is held at READY instead, to be prerolled afresh
// where it is asked to play.
void AudioEngine::Worker::holdEndedAtReady() {
  if (!track->ended) return;
  track->ended = false;
  if (!move(TrackCue::Held)) return;
  gst_element_set_state(track->playbin.get(), GST_STATE_READY);
}

void AudioEngine::Worker::holdAtReady() {
  if (!live() || track->played || !track->paused || track->seeking) return;
  // Once the next file is handed over, the pipeline's source is that file: prerolled afresh, it
  // would start there rather than at this track, so a track taken near its end stays as it is.
  if (handingOver() || !move(TrackCue::Held)) return;
  gst_element_set_state(track->playbin.get(), GST_STATE_READY);
}

// Asked to play, the track has stood still while its pipeline says it plays: the sound server now
// and then leaves a stream it was given never started again after a flushing seek, or never
// starts the first one, and pulsesink waits on it for ever. Only a new stream plays, so the track
// is played on from where it stood in a pipeline built afresh; the old one, perhaps held in its
// sink, is let go aside.
void AudioEngine::Worker::restart() {
  if (!move(TrackCue::Restarted)) return;
  track->restartedAt = track->currentTime;
  track->bus.reset();
  releaseAside(std::move(track->playbin));
  build();
  if (!live()) return;
  armNext();
  if (track->currentTime > 0) track->pendingSeek = track->currentTime;
}

// The track's length: the one the analysis decoded, once it has; before that the pipeline's, which
// for a file whose header gives none (raw AAC, an MP3 without a Xing frame) is an estimate from
// its bit rate, and comes only once it plays.
std::optional<double> AudioEngine::Worker::length() {
  if (track->measured) return track->measured->duration;
  return query(track->playbin.get(), gst_element_query_duration);
}

// Asked for at every tick while unknown, and whenever it may have changed.
void AudioEngine::Worker::learnDuration() {
  if (auto duration = length(); duration && duration != track->duration) {
    track->duration = duration;
    emit("durationchange");
  }
}

// What the analysis measured of the file that plays, asked for until it has come.
void AudioEngine::Worker::learnMeasure() {
  if (track->measured) return;
  const auto identity = identityOf(track->file.get());
  track->measured = identity ? measuredFiles->find(*identity) : std::nullopt;
  if (!track->measured) return;
  levelByMeasure();
  learnDuration();
}

// The stream that plays may be raised as far as its file's loudest sample allows, once known.
void AudioEngine::Worker::levelByMeasure() {
  if (track->leveller && track->group && track->measured) {
    track->leveller->measured(*track->group, track->measured->peak);
  }
}

void AudioEngine::Worker::fail(const std::string& message, bool stuck) {
  if (!track->paused) {
    track->paused = true;
    emit("pause");
  }
  move(TrackCue::Failed);
  track->seeking = false;
  emit("error", message);
  track->bus.reset();
  if (stuck) release(*track);
  track->playbin = Pipeline();
  updateClocks();
}

// A pipeline that has not prerolled or is seeking may be stuck in a demuxer that never gives its
// thread back, and stopping it would wait for ever: it is let go on a thread of its own, and the
// engine goes on with the next file.
void AudioEngine::Worker::release(Track& gone) {
  if (!gone.playbin || (prerolled(gone.phase) && !gone.seeking)) return;
  gone.bus.reset();
  releaseAside(std::move(gone.playbin), std::move(gone.file), std::move(gone.next),
               std::move(gone.takenBackNext));
}

}  // namespace quorl::gtk
