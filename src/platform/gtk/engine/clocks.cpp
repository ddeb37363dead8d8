#include "platform/gtk/engine/worker.h"

namespace quorl::gtk {
namespace {

// While the page is hidden, one tick in this many reports the position: often enough for the
// position the page keeps between runs, which it takes every 10 s.
constexpr unsigned kHiddenTickEvery = 20;

}  // namespace

// The clocks run only while they have work: the watchdog while a track is loading, seeking or
// playing, the frames while it plays and the page is shown; the tap keeps samples while the page
// is shown.
void AudioEngine::Worker::updateClocks() {
  const bool busy = live() && (!prerolled(track->phase) || track->seeking || playing());
  const auto every = [this](guint ms, void (Worker::*work)()) {
    return attach(g_timeout_source_new(ms), context.get(), [this, work] {
      (this->*work)();
      return true;
    });
  };
  if (busy && !ticker) ticker = every(static_cast<guint>(timings.tick.count()), &Worker::tick);
  if (!busy) ticker.reset();
  const bool drawing = visible && playing();
  if (drawing && !framer)
    framer = every(static_cast<guint>(frameInterval.count()), &Worker::sendFrame);
  if (!drawing) framer.reset();
  // Samples are copied only for a page that shows them; a paused track sends none anyway, and
  // keeps what it had for its first frames when it plays on.
  tap.want(visible);
}

void AudioEngine::Worker::tick() {
  if (!live()) return;
  learnMeasure();
  if (prerolled(track->phase) && !track->duration) learnDuration();
  // On its way somewhere, a pipeline's position is not the track's.
  const bool waiting = track->phase != TrackPhase::Standing || track->seeking;
  if (!waiting && playing()) {
    const auto position = heardPosition();
    if (position && position != track->lastPosition) {
      track->lastPosition = position;
      track->waitingSince = now();
      if (track->restartedAt && *position > *track->restartedAt + 1) track->restartedAt.reset();
      showStalled(false);
      if (handingOver()) return;
      track->currentTime = *position;
      // The page carries the position on by its own clock between reports, so it hears the
      // time when what it shows of it changes; a hidden page, which shows nothing, now and then.
      const auto shown = shownPosition(*position, track->duration);
      if (visible ? shown != reportedShown : ++hiddenTicks % kHiddenTickEvery == 0) {
        reportedShown = shown;
        emit("timeupdate");
      }
      return;
    }
  } else if (!waiting) {
    return;
  }
  const Watched watched{.waited = std::chrono::microseconds(now() - track->waitingSince),
                        .playing = playing(),
                        .mayRestart = !waiting && !track->restartedAt && !handingOver()};
  switch (watchStep(timings, watched)) {
    case WatchStep::Wait:
      return;
    case WatchStep::ShowStalled:
      return showStalled(true);
    case WatchStep::Restart:
      return restart();
    case WatchStep::GiveUp:
      return fail(track->phase == TrackPhase::Loading
                      ? "cannot play the file: it never became ready"
                  : track->seeking ? "cannot play the file: a seek never ended"
                                   : "cannot play the file: playback stopped moving",
                  true);
  }
}

std::optional<double> AudioEngine::Worker::heardPosition() {
  // Asked of the sink itself, which is what the playbin asks in the end: asked of the playbin,
  // the query walks each bin on its way there, and at the frames' rate that walk was a sixth of
  // what the engine's thread did while playing.
  return query(track->output ? track->output.get() : track->playbin.get(),
               gst_element_query_position);
}

void AudioEngine::Worker::showStalled(bool stalled) {
  if (track->stalled == stalled) return;
  track->stalled = stalled;
  emit(stalled ? "waiting" : "playing");
}

void AudioEngine::Worker::sendFrame() {
  if (!playing() || track->seeking) return;
  const auto position = heardPosition();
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

}  // namespace quorl::gtk
