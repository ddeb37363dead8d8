// Playing in the real program: later launches drive the running player, the window's controls
// change what is heard and what is stored, and the queue moves on by itself. What the player
// does is read from its media element and its view; what it sounds like is recorded from the
// test session's sound server.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "player_harness.h"
#include "sound.h"

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;
using fixtures::music;
using fixtures::storedPreferences;
using nlohmann::json;

using fixtures::later;
using fixtures::player;
using fixtures::playing;
using fixtures::waitUntil;
using fixtures::writeTone;
using sound::toneOver;

::testing::AssertionResult pausedAt(Page& page, const std::string& condition) {
  return waitUntil(page, "window.player().paused && (" + condition + ")");
}

TEST(Playback, LaterLaunchesAddFilesAndDriveTheTransport) {
  for (auto name : {"a.wav", "b.wav", "c.wav"}) writeTone(name, 40);
  runPlayer([](Page& page) {
    later({"a.wav", "b.wav", "c.wav", "notes.txt"});
    ASSERT_TRUE(playing(page, "a.wav"));
    EXPECT_EQ(player(page)["names"], json({"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(player(page)["button"], "Pause");

    later({"next"});
    EXPECT_TRUE(playing(page, "b.wav"));
    // Within its first 3 s, previous goes to the entry before. A busy machine may take longer
    // than that to start a track, so the track is held at 0 first.
    const auto previousFromStart = [&](const std::string& name) {
      later({"pause"});
      later({"seek", "0"});
      ASSERT_TRUE(pausedAt(page, "window.player().time === 0"));
      later({"prev"});
      EXPECT_TRUE(playing(page, name));
    };
    previousFromStart("a.wav");
    previousFromStart("c.wav");  // before the first comes the last
    later({"NEXT"});
    EXPECT_TRUE(playing(page, "a.wav")) << "after the last comes the first";

    // Past 3 s, previous restarts the track in place.
    later({"seek", "20"});
    ASSERT_TRUE(page.waitFor("window.player().time >= 20"));
    later({"prev"});
    EXPECT_TRUE(page.waitFor("window.player().time < 3 && window.player().current === 'a.wav'"));
    EXPECT_TRUE(playing(page, "a.wav"));

    later({"pause"});
    EXPECT_TRUE(pausedAt(page, "true"));
    EXPECT_EQ(player(page)["button"], "Play");
    later({"toggle"});
    EXPECT_TRUE(playing(page, "a.wav"));
    later({"play"});
    EXPECT_TRUE(pausedAt(page, "true")) << "play without files toggles";
    later({"play"});
    EXPECT_TRUE(playing(page, "a.wav"));
    later({"stop"});
    EXPECT_TRUE(pausedAt(page, "window.player().time === 0"));

    // Seeks against a paused track land exactly.
    later({"seek", "20"});
    EXPECT_TRUE(pausedAt(page, "window.player().time === 20"));
    later({"ff", "5"});
    EXPECT_TRUE(pausedAt(page, "window.player().time === 25"));
    later({"rew", "10"});
    EXPECT_TRUE(pausedAt(page, "window.player().time === 15"));
    later({"skip", "0x10"});
    EXPECT_TRUE(pausedAt(page, "window.player().time === 31"));
    later({"rew", "100"});
    EXPECT_TRUE(pausedAt(page, "window.player().time === 0"));
    later({"seek", "-5"});
    later({"skip"});
    later({"ff", "forward"});
    EXPECT_TRUE(pausedAt(page, "window.player().time === 0")) << "malformed seeks do nothing";
    // A seek past the end lands there: the track has ended and the next one plays.
    later({"toggle"});
    later({"seek", "500"});
    EXPECT_TRUE(playing(page, "b.wav"));

    // With files, the file plays first and the seek follows.
    later({"seek", "12", "c.wav"});
    EXPECT_TRUE(page.waitFor("window.player().current === 'c.wav' && window.player().time >= 12"));
    EXPECT_TRUE(playing(page, "c.wav"));
    later({"queue", "b.wav"});
    later({"add", "missing.wav"});
    EXPECT_EQ(player(page)["names"], json({"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(player(page)["current"], "c.wav");
  });
}

TEST(Playback, ABurstOfSeeksKeepsTheSound) {
  writeTone("long.wav", 120);
  runPlayer([](Page& page) {
    later({"long.wav"});
    ASSERT_TRUE(playing(page, "long.wav"));
    for (int round = 0; round < 2; ++round) {
      std::vector<GPid> burst;
      for (int i = 0; i < 20; ++i) {
        const std::vector<std::vector<std::string>> verbs = {
            {"seek", std::to_string(10 + i * 3)}, {"ff", "2"}, {"rew", "1"}, {"skip", "3"}};
        burst.push_back(spawnPlayer(verbs[i % verbs.size()], music()));
      }
      for (auto pid : burst) EXPECT_EQ(waitForExit(pid), 0);
      EXPECT_TRUE(playing(page, "long.wav")) << "round " << round;
      EXPECT_TRUE(sound::listenFor(toneOver(0.1))) << "round " << round;
    }
  });
}

TEST(Playback, TheSoundFollowsPlayPauseStopAndVolume) {
  writeTone("tone.wav", 60);
  runPlayer([](Page& page) {
    later({"tone.wav"});
    ASSERT_TRUE(playing(page, "tone.wav"));
    ASSERT_TRUE(sound::listenFor(toneOver(0.1)));
    // The file's tone has amplitude 0.3; the default volume is 0.85. A busy machine can leave a
    // gap in any one window, so some window must measure it.
    const auto toneNear = [](double level) {
      return [level](const auto& samples) {
        return std::abs(sound::toneLevel(samples, 440) - level) < 0.03;
      };
    };
    EXPECT_TRUE(sound::listenFor(toneNear(0.3 * 0.85)))
        << "heard " << sound::toneLevel(sound::record(400ms), 440);

    later({"pause"});
    ASSERT_TRUE(pausedAt(page, "true"));
    EXPECT_TRUE(sound::listenFor(sound::silent));
    EXPECT_TRUE(sound::silent(sound::record(1000ms))) << "and it stays silent";

    later({"volume", "20"});
    later({"toggle"});
    ASSERT_TRUE(playing(page, "tone.wav"));
    EXPECT_EQ(player(page)["slider"], "0.2");
    ASSERT_TRUE(sound::listenFor(toneOver(0.01)));
    EXPECT_TRUE(sound::listenFor(toneNear(0.3 * 0.2)));
    EXPECT_FALSE(sound::listenFor(toneNear(0.3 * 0.85), 2s)) << "never as loud as before";

    later({"stop"});
    ASSERT_TRUE(pausedAt(page, "window.player().time === 0"));
    EXPECT_TRUE(sound::listenFor(sound::silent));
  });
}

TEST(Playback, ThePurrIsHeardOverSilence) {
  runPlayer([](Page& page) {
    EXPECT_TRUE(sound::silent(sound::record(500ms)));
    later({"purr"});
    ASSERT_TRUE(page.waitFor("window.purrs === 1"));
    // Its loudness is about 0.08 at the default volume.
    EXPECT_TRUE(sound::listenFor([](const auto& samples) { return sound::level(samples) > 0.03; }));
  });
}

TEST(Playback, TheQueueMovesOnRepeatsASingleTrackAndPurrsBetweenSongs) {
  writeTone("one.wav", 1.5);
  writeTone("two.wav", 1.5);
  runPlayer([](Page& page) {
    later({"one.wav"});
    ASSERT_TRUE(playing(page, "one.wav"));
    EXPECT_TRUE(waitUntil(page, "window.ends >= 2 && window.player().current === 'one.wav'"))
        << "a single track plays over and over";
    EXPECT_TRUE(playing(page, "one.wav"));
    EXPECT_EQ(page.eval("return window.purrs;"), 0) << "no purr between repeats";

    later({"queue", "two.wav"});
    page.eval("window.ends = 0;");
    ASSERT_TRUE(waitUntil(page, "window.ends >= 1"));
    EXPECT_TRUE(playing(page, "two.wav"));

    // The purr button of the window turns purrs on, and the choice is stored.
    page.eval("document.querySelectorAll('.purrButton')[1].click();");
    EXPECT_TRUE(
        page.waitFor("document.querySelectorAll('.purrButton')[1].classList.contains('active')"));
    EXPECT_TRUE(
        spinUntil([] { return storedPreferences().value("purrBetweenSongs", false); }, 10s));
    // The next track waits for the purr: the page notes whether the current entry changed
    // before the purr was done, however long the machine takes to get there.
    const auto endedOn = player(page)["current"].get<std::string>();
    page.eval(R"js(
      window.ends = 0;
      window.purrs = 0;
      window.movedDuringPurr = null;
      const endedOn = window.player().current;
      const watch = setInterval(() => {
        if (window.player().current === endedOn) return;
        window.movedDuringPurr = window.purrsDone === 0;
        clearInterval(watch);
      }, 10);
    )js");
    ASSERT_TRUE(waitUntil(page, "window.ends >= 1", 30s));
    EXPECT_TRUE(waitUntil(page, "window.purrs === 1"));
    EXPECT_TRUE(sound::listenFor([](const auto& samples) { return sound::level(samples) > 0.03; }))
        << "the purr is heard";
    EXPECT_TRUE(waitUntil(page, "window.purrsDone === 1", 30s));
    EXPECT_TRUE(waitUntil(page, "window.player().current !== " + json(endedOn).dump()));
    EXPECT_EQ(page.eval("return window.movedDuringPurr;"), false);
    EXPECT_TRUE(waitUntil(page, "await window.advancing()"));
  });
}

TEST(Playback, TheWindowsControlsPlayAndPersist) {
  writeTone("a.wav", 30);
  writeTone("b.wav", 30);
  runPlayer([](Page& page) {
    later({"queue", "a.wav", "b.wav"});
    ASSERT_TRUE(page.waitFor("window.player().names.length === 2"));
    EXPECT_TRUE(player(page)["paused"]) << "queued files do not play";

    page.eval("document.querySelector('.playButton').click();");
    EXPECT_TRUE(playing(page, "a.wav"));
    page.eval("document.querySelector('[aria-label=\"Next track\"]').click();");
    EXPECT_TRUE(playing(page, "b.wav"));
    page.eval("document.querySelectorAll('.queueItem')[0].click();");
    EXPECT_TRUE(playing(page, "a.wav"));
    page.eval("document.querySelector('.playButton').click();");
    EXPECT_TRUE(pausedAt(page, "true"));

    page.eval(R"js(
      const slider = document.querySelector(".volumeControl input");
      slider.value = "0.3";
      slider.dispatchEvent(new Event("input", { bubbles: true }));
    )js");
    EXPECT_TRUE(spinUntil([] { return storedPreferences().value("volume", 0.0) == 0.3; }, 10s));
    later({"volume", "150"});
    EXPECT_TRUE(page.waitFor("document.querySelector('.volumeControl input').value === '1'"));
    EXPECT_TRUE(spinUntil([] { return storedPreferences().value("volume", 0.0) == 1.0; }, 10s));
  });
}

// A track that stands still while it plays shows paused, since nothing is heard, yet it is still
// the one asked to play: the play button then pauses it, where asking for play again would lose
// the press (as a machine starved for a moment makes the player stand still under a user's key).
TEST(Playback, AStalledTrackShowsPausedAndThePlayButtonPausesIt) {
  fixtures::writeWavRunningIntoHoles(music() / "holes.wav", 2);
  runPlayer([](Page& page) {
    // A file that never becomes ready: asked to play, it stands still from the start.
    later({"holes.wav"});
    ASSERT_TRUE(waitUntil(page, "window.player().button === 'Pause'"));
    ASSERT_TRUE(waitUntil(page, "window.player().button === 'Play' && window.player().stalled"));
    EXPECT_FALSE(player(page)["paused"]);
    page.eval("window.click('.playButton');");
    EXPECT_TRUE(waitUntil(page,
                          "window.player().paused && !window.player().stalled && "
                          "window.player().event === 'pause'"));
    EXPECT_EQ(player(page)["button"], "Play");
  });
}

TEST(Analysis, EveryQueuedEntryShowsItsDurationOrErrForAFileThatDoesNotDecode) {
  // Half-second lengths keep the labels clear of rounding at a whole second.
  writeTone("tone.wav", 3.5);
  fixtures::encodeTone(music() / "tone.flac", 4.5, {"flacenc"});
  fixtures::encodeTone(music() / "tone.ogg", 5.5, {"vorbisenc", "!", "oggmux"});
  fixtures::encodeTone(music() / "tone.mp3", 6.5, {"lamemp3enc"});
  fixtures::writeFile(music() / "broken.mp3", fixtures::patternBytes(50000));
  runPlayer([](Page& page) {
    later({"queue", "tone.wav", "tone.flac", "tone.ogg", "broken.mp3", "tone.mp3"});
    ASSERT_TRUE(page.waitFor("window.player().names.length === 5"));
    // Every entry is analysed, though only the first is current and none plays.
    EXPECT_TRUE(page.waitFor(
        "window.player().statuses.every((status) => status !== '--' && status !== 'scan')", 60s));
    EXPECT_EQ(player(page)["statuses"], json({"0:03", "0:04", "0:05", "err", "0:06"}));
    EXPECT_TRUE(player(page)["paused"]);
    page.eval("document.querySelectorAll('.queueItem')[4].click();");
    EXPECT_TRUE(playing(page, "tone.mp3")) << "the others still play after a broken file";

    // A dropped file with no host path reaches the host as an upload.
    page.eval("const path = " + json((music() / "tone.wav").string()).dump() + ";" + R"js(
      const url = window.__QUORL_LOCAL_FILES__ + encodeURIComponent(path);
      const bytes = await (await fetch(url)).arrayBuffer();
      const dataTransfer = new DataTransfer();
      dataTransfer.items.add(new File([bytes], "dropped.wav", { type: "audio/wav" }));
      document.querySelector(".appShell").dispatchEvent(
        new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer }));
    )js");
    ASSERT_TRUE(page.waitFor("window.player().names.length === 6"));
    page.eval("document.querySelectorAll('.queueItem')[5].click();");
    EXPECT_TRUE(page.waitFor("window.player().statuses[5] === '0:03'"));
  });
}

TEST(Analysis, ALongFileShowsScanUntilItsDurationIsKnown) {
  fixtures::encodeTone(music() / "long.flac", 180, {"flacenc"});
  runPlayer([](Page& page) {
    page.eval(R"js(
      window.seen = [];
      new MutationObserver(() => {
        const label = document.querySelector(".queueStatus")?.textContent;
        if (label && label !== window.seen.at(-1)) window.seen.push(label);
      }).observe(document.querySelector(".queuePanel"), { subtree: true, childList: true, characterData: true });
    )js");
    later({"long.flac"});
    ASSERT_TRUE(page.waitFor("window.seen.at(-1) === '3:00'", 60s));
    EXPECT_EQ(page.eval("return window.seen;"), json({"scan", "3:00"}));
  });
}

TEST(Playback, AFirstLaunchWithAFilePlaysIt) {
  writeTone("first.wav", 30);
  const GPid pid = spawnPlayer({"first.wav"}, music());
  EXPECT_TRUE(sound::listenFor(toneOver(0.1), 30s));
  ::kill(pid, SIGTERM);
  waitForExit(pid);
}

}  // namespace
}  // namespace quorl::e2e
