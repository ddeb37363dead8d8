#include "platform/gtk/engine/worker.h"

#include <cmath>

namespace quorl::gtk {

Result<Json> AudioEngine::Worker::play() {
  if (!live()) return Error{"nothing is loaded that can play"};
  // Playing a track that has ended starts it over.
  if (track->ended) {
    holdEndedAtReady();
    track->currentTime = 0;
  }
  if (track->paused) {
    track->paused = false;
    track->stalled = false;
    track->played = true;
    track->readyHold.reset();
    track->waitingSince = now();
    if (move(TrackCue::Played)) {
      // Prerolled afresh, taken to where it stands, then played (see onPrerolled).
      if (track->currentTime > 0) track->pendingSeek = track->currentTime;
      gst_element_set_state(track->playbin.get(), GST_STATE_PAUSED);
    } else if (track->phase != TrackPhase::Returning && track->phase != TrackPhase::Restarting) {
      // One on its way back plays once it is there.
      gst_element_set_state(track->playbin.get(), GST_STATE_PLAYING);
    }
    emit("play");
  }
  updateClocks();
  return Json(nullptr);
}

void AudioEngine::Worker::pause() {
  if (!live() || track->paused) return;
  track->paused = true;
  track->stalled = false;
  // Before it stands where it is sent, a pipeline's position is not the track's.
  if (auto position = heardPosition(); position && track->phase == TrackPhase::Standing &&
                                       !track->seeking && !track->ended && !handingOver()) {
    track->currentTime = *position;
  }
  gst_element_set_state(track->playbin.get(), GST_STATE_PAUSED);
  emit("timeupdate");
  emit("pause");
  updateClocks();
}

void AudioEngine::Worker::seek(double target) {
  if (!live()) return;
  holdEndedAtReady();
  if (track->duration) target = std::min(target, *track->duration);
  track->currentTime = target;
  track->ended = false;
  const bool underWay = track->seeking;
  track->seeking = true;
  track->waitingSince = now();
  // Told at once, so the page shows the target rather than the position the seek leaves.
  emit("seeking");
  if (track->phase == TrackPhase::HeldAtReady) {
    // Nothing to move: it is taken there when it plays.
    endSeek();
  } else if (track->phase == TrackPhase::Standing && !underWay) {
    startSeek(target);
  } else {
    // Its pipeline goes there once it can: when it has prerolled, or the seek under way has
    // ended. A burst of seeks makes one more, to the last.
    track->pendingSeek = target;
  }
}

void AudioEngine::Worker::startSeek(double target) {
  const auto position = static_cast<gint64>(std::llround(target * GST_SECOND));
  if (!gst_element_seek_simple(track->playbin.get(), GST_FORMAT_TIME,
                               GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                               position)) {
    // Nothing will come of it: the seek is over where it stands.
    track->pendingSeek.reset();
    endSeek();
  }
}

void AudioEngine::Worker::endSeek() {
  track->seeking = false;
  emit("seeked");
}

void AudioEngine::Worker::setVolume(double level) {
  volume = level;
  if (track && track->playbin) g_object_set(track->playbin.get(), "volume", volume, nullptr);
}

void AudioEngine::Worker::setLoudness(LoudnessMode mode) {
  loudness = mode;
  // Between track and album gain the playing track follows at once; turning the evening out on
  // or off takes the next track, whose output is built for it.
  if (!track || !track->playbin) return;
  armNext();
  if (mode != LoudnessMode::Off && track->leveller) track->leveller->setMode(mode);
}

}  // namespace quorl::gtk
