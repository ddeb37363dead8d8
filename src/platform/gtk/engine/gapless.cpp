#include "platform/gtk/engine/worker.h"

#include "lib/wav_header.h"

namespace quorl::gtk {

void AudioEngine::Worker::setNext(const std::optional<command::FollowingMedia>& wanted) {
  if (!live() || !track->playbin) return;
  // One already handed over is taken back: the track ends where it would have started, and what
  // is said now waits for the track's next pipeline.
  if (track->handoff->takeBack()) track->takenBackNext = std::move(track->next);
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
void AudioEngine::Worker::armNext() {
  const bool fits = track->next && track->levelling == (loudness != LoudnessMode::Off);
  track->handoff->arm(
      fits ? std::optional(Handoff::Armed{track->next->serial, uriOf(track->next->file)})
           : std::nullopt);
}

// Between the handoff and the next stream's start the loaded track's last samples still play,
// while the pipeline's position already counts the next one's.
bool AudioEngine::Worker::handingOver() { return track->handoff->handingOver(); }

// The track ended after all, so what was handed over did not start; answers whether it was taken
// back, and the track's end was where it would have started.
bool AudioEngine::Worker::endHandoff() { return track->handoff->end(); }

void AudioEngine::Worker::onStreamStart(GstMessage* message) {
  guint group = 0;
  if (!gst_message_parse_group_id(message, &group)) return;
  if (!track->group || *track->group == group) {
    track->group = group;
    learnMeasure();
    return levelByMeasure();
  }
  track->group = group;
  const auto taken = track->handoff->started();
  auto& t = *track;
  auto& started = t.takenBackNext ? t.takenBackNext : t.next;
  if (!taken || !started || started->serial != *taken) return;
  // The same pipeline plays on, so its volume, loudness and tap carry over; what the page knows
  // of the track starts over under the next one's serial. What was said after a handoff was taken
  // back was said for the track before: the page hears of the advance and says again.
  t.serial = started->serial;
  t.file = std::move(started->file);
  t.takenBackNext.reset();
  t.next.reset();
  t.ended = false;
  t.seeking = false;
  t.currentTime = 0;
  t.duration.reset();
  t.measured.reset();
  t.pendingSeek.reset();
  t.waitingSince = now();
  emit("advance");
  learnMeasure();
  learnDuration();
  updateClocks();
}

}  // namespace quorl::gtk
