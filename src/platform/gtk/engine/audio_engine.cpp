/*
 * Playback runs on a thread with a GLib main loop of its own, and the engine's public methods only
 * queue closures onto that thread's context. A media call goes through handle, which picks the
 * operation by its type and sees to the reply; events and states travel back to the listener
 * through toMain. Since the track, the purrs and the clocks are worked on from that one thread, no
 * lock is taken here. Construction waits until the loop is running, and destruction quits it and
 * joins the thread.
 */
#include "platform/gtk/engine/audio_engine.h"

#include <pthread.h>

#include <future>

#include "platform/gtk/engine/media_event.h"
#include "platform/gtk/engine/worker.h"

namespace quorl::gtk {

AudioEngine::Worker::Worker(Open open, const std::string& purr, Listener listener,
                            std::shared_ptr<const MeasuredFiles> measuredFiles,
                            std::weak_ptr<void> alive, EngineTimings timings)
    : open(std::move(open)),
      listener(std::move(listener)),
      measuredFiles(std::move(measuredFiles)),
      alive(std::move(alive)),
      timings(timings),
      context(g_main_context_new()),
      loop(g_main_loop_new(context.get(), FALSE)),
      purrs(context.get(), purr, [this](Answer answer, Result<Json> result) {
        // Needs `this->`, because the parameter named answer hides the method.
        this->answer(std::move(answer), std::move(result));
      }) {
  // Calls are queued onto the context only once its loop owns it: before that, GLib would run
  // them on the calling thread.
  std::promise<void> running;
  // `running` is captured by reference, which works because the constructor waits on it below
  // before its frame goes.
  thread = std::thread([this, &running] {
    // Named, so that what the engine costs is told apart from the process's other threads.
    pthread_setname_np(pthread_self(), "audio-engine");
    // Code that attaches to the thread-default context, such as a GStreamer bus watch, now lands
    // on this loop instead of the main thread's.
    g_main_context_push_thread_default(context.get());
    // An idle source is dispatched only by a running loop, so the promise it fulfils proves that
    // the loop owns the context.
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
  onContext(context.get(), [this] { warmUp(); });
}

AudioEngine::Worker::~Worker() {
  // The loop is quit from its own thread; the join then waits for the clean-up after
  // g_main_loop_run, which still uses this object's members.
  onContext(context.get(), [this] { g_main_loop_quit(loop.get()); });
  thread.join();
}

// Each path hands the reply on once: a purr's goes to purrs, or is an error when not ready, play
// answers with its own result, and the rest answer null as soon as their method returns.
void AudioEngine::Worker::handle(command::MediaCall call, Answer reply) {
  std::visit(
      [&](auto& operation) {
        using Operation = std::decay_t<decltype(operation)>;
        if constexpr (std::is_same_v<Operation, command::PlayPurr>) {
          if (!ready()) return answer(std::move(reply), Error{"the purr cannot play"});
          return purrs.play(operation.volume, std::move(reply));
        } else if constexpr (std::is_same_v<Operation, command::PlayMedia>) {
          return answer(std::move(reply), play());
        } else {
          // An operation type without a branch here still compiles, and is answered null with
          // nothing done.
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
            reportedShown.reset();
            updateClocks();
          }
          answer(std::move(reply), Json(nullptr));
        }
      },
      call);
}

// Needs a track, which it dereferences unchecked. Event and state are both built here, on the
// engine's thread, and carried by value, so they describe the same moment even if the track has
// changed by the time the main thread hears of them.
void AudioEngine::Worker::emit(const char* type, const std::string& error) {
  auto event = mediaEvent(*track, type, error);
  const auto state = engineStateOf(*track, type);
  toMain([this, event = std::move(event), state] {
    listener.media(event);
    listener.state(state);
  });
}

AudioEngine::AudioEngine(Open open, std::string purr, Listener listener,
                         std::shared_ptr<const MeasuredFiles> measured, EngineTimings timings)
    : worker_(std::make_unique<Worker>(std::move(open), std::move(purr), std::move(listener),
                                       std::move(measured), lifetime_.watch(), timings)) {}

// Defined here, where Worker is a complete type. Members go in reverse order, so the worker's
// thread is joined while lifetime_ still exists.
AudioEngine::~AudioEngine() = default;

// The thread and its loop keep running, so later calls still work. The track is released before
// its holder is reset, as at the thread's end.
void AudioEngine::stop() {
  onContext(worker_->context.get(), [worker = worker_.get()] {
    if (worker->track) worker->release(*worker->track);
    worker->track.reset();
    worker->tap.clear();
    worker->purrs.clear();
    worker->visible = false;
    worker->updateClocks();
    // Nothing is heard any more; no media event says so, as no page is left to hear of it.
    worker->toMain([worker] { worker->listener.state(EngineState{}); });
  });
}

void AudioEngine::setFrameInterval(std::chrono::milliseconds interval) {
  onContext(worker_->context.get(), [worker = worker_.get(), interval] {
    // Stored before updateClocks runs, and the old framer is dropped first, as it was made under
    // the previous interval.
    worker->frameInterval = interval;
    worker->framer.reset();
    worker->updateClocks();
  });
}

void AudioEngine::call(command::MediaCall call, Answer answer) {
  // The closure is mutable so that the call and its answer can be moved out of it, which makes it
  // good for one run.
  onContext(worker_->context.get(),
            [worker = worker_.get(), call = std::move(call), answer = std::move(answer)]() mutable {
              worker->handle(std::move(call), std::move(answer));
            });
}

}  // namespace quorl::gtk
