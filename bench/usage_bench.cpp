// What the running player's processes (its host, which is this process, and WebKit's web and
// network processes) use in each state of playback: the share of a core while playing with the
// visualizer drawing (each of its pictures in turn), while playing with the window hidden, while
// paused after playing and while a track waits unplayed; and their memory while playing against
// the idle player's. Then the same share of a core for the references: a bare WebKitGTK window
// showing a page that never changes, one animating a canvas the visualizer's size at the
// visualizer's rate, a bare native window drawing the visualizer's bars with cairo
// (bars_reference.cpp), and gst-launch-1.0 playing the same file to the same sink. Prints "key
// value" lines for measure.sh.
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
#include "platform/gtk/engine/analyser_tap.h"
#include "tracks.h"
#include "usage.h"

namespace quorl::bench {
namespace {

using namespace std::chrono_literals;
using e2e::fixtures::music;
using e2e::fixtures::waitUntil;

constexpr auto kInterval = 10s;
// Before each interval: what a change of state set going (a load, a drawing, a sink being
// corked) has settled.
constexpr auto kSettle = 2s;

void print(const std::string& key, double value) { std::printf("%s %.2f\n", key.c_str(), value); }

// Each process's share under `key`-NAME, and the sum of them all under `key`.
void print(const std::string& key, const std::map<std::string, double>& byProcess) {
  for (const auto& [name, value] : byProcess) print(name == "all" ? key : key + "-" + name, value);
}

// How many analyser frames reached the page over the interval, per second.
double framesPerSecond(e2e::Page& page, double frames) {
  return (page.eval("return window.framesArrived;").get<double>() - frames) /
         std::chrono::seconds(kInterval).count();
}

// The share of a core over the interval after settling, and the frames that arrived meanwhile.
void measureState(e2e::Page& page, const std::string& state) {
  rest(kSettle);
  const double frames = page.eval("return window.framesArrived;").get<double>();
  print(state + "-percent", percentOfCore(getpid(), kInterval));
  print(state + "-frames-per-s", framesPerSecond(page, frames));
}

// The share of a core a helper program's processes use, by process, once it has started.
std::map<std::string, double> percentOfCoreFor(const std::vector<std::string>& args) {
  const GPid pid = startQuietly(args);
  EXPECT_GT(pid, 0) << args.front();
  if (pid <= 0) return {};
  rest(2 * kSettle);  // started, its page painted or its sound prerolled
  auto shares = percentOfCore(pid, kInterval);
  ::kill(pid, SIGTERM);
  e2e::waitForExit(pid);
  return shares;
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

// Counts the analyser frames that reach the page, and lets it settle as a user's would have.
void startCountingFrames(e2e::Page& page) {
  page.eval(
      "window.framesArrived = 0;"
      "window.__QUORL_EVENTS__.listen('analyser-frame', () => window.framesArrived++);");
  rest(3 * kSettle);
}

TEST(Bench, Usage) {
  const auto track = fourMinuteFlac();
  runFreshPlayer([&](e2e::Page& page) {
    startCountingFrames(page);
    print("idle-pss-mb", byProcess(getpid(), pssMb));

    ASSERT_EQ(e2e::launch({"play", track.string()}, music()), 0);
    ASSERT_TRUE(waitUntil(page, "/^\\d+:\\d\\d$/.test(window.player().statuses[0])", 60s));
    ASSERT_TRUE(waitUntil(page, "await window.advancing()"));
    measureState(page, "playing");
    print("playing-pss-mb", byProcess(getpid(), pssMb));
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
  // A track waiting in a player that has not played yet.
  runFreshPlayer([&](e2e::Page& page) {
    startCountingFrames(page);
    ASSERT_EQ(e2e::launch({"queue", track.string()}, music()), 0);
    ASSERT_TRUE(waitUntil(page, "/^\\d+:\\d\\d$/.test(window.player().statuses[0])", 60s));
    ASSERT_TRUE(waitUntil(page, "window.player().event === 'loadedmetadata'"));
    measureState(page, "queued");
  });

  print("visualizer-rate", 1000.0 / double(gtk::kAnalyserFrameInterval.count()));
  const auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  print("still-window-percent", percentOfCoreFor({(here / "startup_probe").string(), "still"}));
  print("canvas-window-percent", percentOfCoreFor({(here / "startup_probe").string(), "canvas"}));
  print("bars-window-percent", percentOfCoreFor({(here / "bars_reference").string()}));
  print("playbin-percent",
        percentOfCoreFor({"gst-launch-1.0", "-q", "playbin", "uri=file://" + track.string(),
                          "audio-sink=pulsesink"}));
}

}  // namespace
}  // namespace quorl::bench
