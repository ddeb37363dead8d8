// What the running player's processes (its host, which is this process, and WebKit's web and
// network processes) use in each state of playback: the share of a core while playing with the
// visualizer drawing (each of its pictures in turn), while playing with the frames going to the
// window but none drawn (a benchmark's switch), while playing with the window hidden, while
// paused after playing and while a track waits unplayed; and their memory while playing against
// the idle player's, each page counted once (memoryMb()) and as PSS. Then the same share of a core
// for the references: a bare WebKitGTK window showing a page that never changes, one animating a
// canvas the visualizer's size at the visualizer's rate, a bare native window drawing the
// visualizer's bars with cairo (bars_reference.cpp), and gst-launch-1.0 playing the same file to
// the same sink. Prints "key value" lines for measure.sh, each state's threads among them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../tests/e2e/fixtures.h"
#include "../tests/e2e/player_harness.h"
#include "fresh_player.h"
#include "platform/gtk/app/testing.h"
#include "platform/gtk/engine/analyser_tap.h"
#include "tracks.h"
#include "usage.h"

namespace quorl::bench {
namespace {

using namespace std::chrono_literals;
using e2e::fixtures::music;
using e2e::fixtures::waitUntil;

constexpr auto kInterval = 20s;
// Before each interval: what a change of state set going (a load, a drawing, a sink being
// corked) has settled.
constexpr auto kSettle = 2s;

void print(const std::string& key, double value) { std::printf("%s %.2f\n", key.c_str(), value); }

// Each process's share under `key`-NAME, and the sum of them all under `key`.
void print(const std::string& key, const std::map<std::string, double>& byProcess) {
  for (const auto& [name, value] : byProcess) print(name == "all" ? key : key + "-" + name, value);
}

// Each thread's share under `key`-thread:PROCESS:THREAD, leaving out those that all but slept.
void printThreads(const std::string& key, const std::map<std::string, double>& threads) {
  for (const auto& [thread, share] : threads) {
    if (share >= 0.05) print(key + "-thread:" + thread, share);
  }
}

// Counts the pictures the window puts on screen, for whatever reason (a visualizer frame, a
// change in the page), while it is mapped.
class WindowPaints {
 public:
  explicit WindowPaints(GtkWindow* window) : widget_(GTK_WIDGET(window)) {
    mapped_ = g_signal_connect_swapped(
        widget_, "map", G_CALLBACK(+[](WindowPaints* self) { self->follow(); }), this);
    follow();
  }
  ~WindowPaints() {
    g_signal_handler_disconnect(widget_, mapped_);
    unfollow();
  }
  WindowPaints(const WindowPaints&) = delete;
  WindowPaints& operator=(const WindowPaints&) = delete;

  unsigned long count() const { return count_; }

 private:
  // A window mapped again may paint on another clock.
  void follow() {
    unfollow();
    clock_ = gtk_widget_get_frame_clock(widget_);
    if (!clock_) return;
    g_object_ref(clock_);
    painted_ = g_signal_connect_swapped(
        clock_, "after-paint", G_CALLBACK(+[](WindowPaints* self) { ++self->count_; }), this);
  }
  void unfollow() {
    if (!clock_) return;
    g_signal_handler_disconnect(clock_, painted_);
    g_object_unref(clock_);
    clock_ = nullptr;
  }

  GtkWidget* widget_;
  GdkFrameClock* clock_ = nullptr;
  gulong mapped_ = 0, painted_ = 0;
  unsigned long count_ = 0;
};

// The share of a core over the interval after settling, by process and by thread, and how many
// frames the visualizer drew and how many pictures the window painted meanwhile, per second.
void measureState(e2e::Page& page, const std::string& state) {
  rest(kSettle);
  const WindowPaints paints(page.window());
  const auto frames = gtk::testing::visualizerFramesDrawn(page.view());
  const auto usage = usageOver(getpid(), kInterval);
  print(state + "-percent", usage.processes);
  printThreads(state, usage.threads);
  const double seconds = std::chrono::seconds(kInterval).count();
  print(state + "-frames-per-s",
        double(gtk::testing::visualizerFramesDrawn(page.view()) - frames) / seconds);
  print(state + "-paints-per-s", double(paints.count()) / seconds);
}

// Prints the share of a core a helper program's processes use under `key`, by process and by
// thread, once it has started.
void measureProgram(const std::string& key, const std::vector<std::string>& args) {
  const GPid pid = startQuietly(args);
  EXPECT_GT(pid, 0) << args.front();
  if (pid <= 0) return;
  rest(2 * kSettle);  // started, its page painted or its sound prerolled
  const auto usage = usageOver(pid, kInterval);
  ::kill(pid, SIGTERM);
  e2e::waitForExit(pid);
  print(key, usage.processes);
  printThreads(key, usage.threads);
}

// The visualizer's picture, as the preferences panel's buttons name it in order: 1 spectrum,
// 2 bars, 3 scope.
void chooseVisualizer(e2e::Page& page, int button) {
  page.eval("window.click(\"[aria-label='Open preferences']\");");
  ASSERT_TRUE(page.waitFor("document.querySelector('.settingsPanel')"));
  page.eval("window.click('.segmented button:nth-child(" + std::to_string(button) + ")');");
  ASSERT_TRUE(page.waitFor("document.querySelector('.segmented button:nth-child(" +
                           std::to_string(button) + ")').classList.contains('selected')"));
  page.eval("window.click(\"[aria-label='Close preferences']\");");
  ASSERT_TRUE(page.waitFor("!document.querySelector('.settingsPanel')"));
}

// Plays the tone in a player settled as a user's would have, once it is analysed and moving.
void playTone(e2e::Page& page, const std::filesystem::path& track) {
  ASSERT_EQ(e2e::launch({"play", track.string()}, music()), 0);
  ASSERT_TRUE(waitUntil(page, "/^\\d+:\\d\\d$/.test(window.player().statuses[0])", 60s));
  ASSERT_TRUE(waitUntil(page, "await window.advancing()"));
}

// The spectrum alone, which measure.sh runs a second time with Mesa held to two threads.
TEST(Bench, Playing) {
  const auto track = fourMinuteTone();
  runFreshPlayer([&](e2e::Page& page) {
    rest(3 * kSettle);  // settled, as a user's would have
    print("idle-memory-mb", memoryMb(getpid()));
    print("idle-pss-mb", byProcess(getpid(), pssMb));
    ASSERT_NO_FATAL_FAILURE(playTone(page, track));
    measureState(page, "playing");
    print("playing-memory-mb", memoryMb(getpid()));
    print("playing-pss-mb", byProcess(getpid(), pssMb));
  });
}

TEST(Bench, PlayingStates) {
  const auto track = fourMinuteTone();
  runFreshPlayer([&](e2e::Page& page) {
    rest(3 * kSettle);
    ASSERT_NO_FATAL_FAILURE(playTone(page, track));
    chooseVisualizer(page, 2);
    measureState(page, "playing-bars");
    chooseVisualizer(page, 3);
    measureState(page, "playing-scope");
    chooseVisualizer(page, 1);

    // Hidden, as a minimised window is: without a window manager a window is not minimised, so
    // it is hidden instead, which is what the page sees either way.
    gtk_widget_set_visible(GTK_WIDGET(page.window()), FALSE);
    ASSERT_TRUE(page.waitFor("document.visibilityState === 'hidden'"));
    measureState(page, "hidden");
    gtk_window_present(page.window());
    ASSERT_TRUE(page.waitFor("document.visibilityState === 'visible'"));

    ASSERT_EQ(e2e::launch({"pause"}, music()), 0);
    ASSERT_TRUE(waitUntil(page, "window.player().paused"));
    measureState(page, "paused");
  });
}

// Playing the spectrum with its frames still going to the window, which draws none of them: what
// the player costs while shown apart from drawing the visualizer.
TEST(Bench, Undrawn) {
  const auto track = fourMinuteTone();
  runFreshPlayer([&](e2e::Page& page) {
    rest(3 * kSettle);
    ASSERT_NO_FATAL_FAILURE(playTone(page, track));
    gtk::testing::holdVisualizerDrawing(page.view(), true);
    measureState(page, "undrawn");
  });
}

// What each of the page's own changes while a track plays costs, with the frames sent and none
// drawn so that the page's pictures are all the window paints: the time label's second, the
// waveform bars turning played and their colour's transition, the rest of the page's updates
// (its view rendered again at each of the engine's time reports). Each measured as the
// difference from the page with that part left out of what is drawn.
TEST(Bench, PageUpdates) {
  const auto track = fourMinuteTone();
  runFreshPlayer([&](e2e::Page& page) {
    rest(3 * kSettle);
    ASSERT_NO_FATAL_FAILURE(playTone(page, track));
    gtk::testing::holdVisualizerDrawing(page.view(), true);
    const auto without = [&](const std::string& state, const std::string& css) {
      page.eval(
          "const style = document.createElement('style'); style.id = 'bench-left-out';"
          "style.textContent = " +
          nlohmann::json(css).dump() + "; document.head.append(style);");
      measureState(page, state);
      page.eval("document.getElementById('bench-left-out').remove();");
    };
    measureState(page, "page-all");
    without("page-no-transition", ".waveformBar { transition: none !important; }");
    without("page-no-time-label", ".timeRow { visibility: hidden; }");
    without("page-no-waveform", ".waveform { visibility: hidden; }");
    without("page-no-timeline", ".timeline { visibility: hidden; }");
  });
}

// A track waiting in a player that has not played yet.
TEST(Bench, Queued) {
  const auto track = fourMinuteTone();
  runFreshPlayer([&](e2e::Page& page) {
    rest(3 * kSettle);
    ASSERT_EQ(e2e::launch({"queue", track.string()}, music()), 0);
    ASSERT_TRUE(waitUntil(page, "/^\\d+:\\d\\d$/.test(window.player().statuses[0])", 60s));
    ASSERT_TRUE(waitUntil(page, "window.player().event === 'loadedmetadata'"));
    measureState(page, "queued");
  });
}

TEST(Bench, References) {
  const auto track = fourMinuteTone();
  print("visualizer-rate", 1000.0 / double(gtk::kAnalyserFrameInterval.count()));
  const auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  measureProgram("still-window-percent", {(here / "startup_probe").string(), "still"});
  measureProgram("canvas-window-percent", {(here / "startup_probe").string(), "canvas"});
  measureProgram("bars-window-percent", {(here / "bars_reference").string()});
  measureProgram("playbin-percent", {"gst-launch-1.0", "-q", "playbin",
                                     "uri=file://" + track.string(), "audio-sink=pulsesink"});
}

}  // namespace
}  // namespace quorl::bench
