// The host's engine as the player drives it: files it plays whole and files it cannot play, long
// files by their length, and pauses that lose nothing of what is heard.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "fixtures.h"
#include "player_harness.h"
#include "sound.h"
#include "split_tone.h"

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;
using fixtures::later;
using fixtures::music;
using fixtures::player;
using fixtures::playing;
using fixtures::waitUntil;
using nlohmann::json;

// An MP3 without a header that gives its length: its parser learns it from the bit rate only once
// it plays, and a seek made before is not held back for it.
TEST(Engine, AnHourLongMp3SeeksToHalfAnHourAndLearnsItsLength) {
  fixtures::writeFile(music() / "hour.mp3", fixtures::silentMp3(3600));
  runPlayer([](Page& page) {
    later({"queue", "hour.mp3"});
    ASSERT_TRUE(waitUntil(page, "window.player().event === 'loadedmetadata'"));
    later({"seek", "1800"});
    EXPECT_TRUE(waitUntil(page, "window.player().paused && window.player().time === 1800"));
    later({"play"});
    EXPECT_TRUE(waitUntil(page, "window.player().time > 1800.3 && !window.player().paused"));
    EXPECT_TRUE(waitUntil(page, "Math.abs(window.player().duration - 3600) < 5"));
  });
}

TEST(Engine, AFileItCannotPlayShowsErrAndTheQueueWaitsOnIt) {
  fixtures::writeFile(music() / "broken.wav", "RIFF\x10\0\0\0WAVEjunkjunkjunk");
  fixtures::writeTone("tone.wav", 20);
  runPlayer([](Page& page) {
    later({"broken.wav", "tone.wav"});
    ASSERT_TRUE(waitUntil(page, "window.player().event === 'error'"));
    EXPECT_TRUE(waitUntil(page, "window.player().statuses[0] === 'err'"));
    const auto shown = player(page);
    EXPECT_EQ(shown["current"], "broken.wav");
    EXPECT_EQ(shown["button"], "Play") << "no pause button over a dead track";
    EXPECT_EQ(page.eval("return window.ends;"), 0);
    // The engine is ready for the next file at once.
    later({"next"});
    EXPECT_TRUE(playing(page, "tone.wav"));
  });
}

TEST(Engine, PlaysOnlyWhatTheScopeAllows) {
  const auto outside = std::filesystem::temp_directory_path() / "quorl-outside.wav";
  fixtures::writeFile(outside, fixtures::wavTone(5));
  runPlayer([&](Page& page) {
    const auto loaded = fixtures::invoke(
        page, "media|load", "{path: " + json(outside.string()).dump() + ", serial: 77}");
    EXPECT_TRUE(loaded["ok"]) << loaded.dump();
    ASSERT_TRUE(waitUntil(page, "window.player().event === 'error'"));
    EXPECT_NE(player(page)["error"].get<std::string>().find("outside"), std::string::npos);
    EXPECT_FALSE(fixtures::invoke(page, "media|play", "{}")["ok"]);
    EXPECT_TRUE(sound::silent(sound::record(500ms)));
  });
  std::filesystem::remove(outside);
}

// A track queued and left waiting, as one opened and played later is: it plays at once when asked,
// from where it was sent meanwhile, however long it waited.
TEST(Engine, ATrackLeftWaitingPlaysAtOnceFromWhereItWasSent) {
  fixtures::writeTone("waiting.wav", 60);
  runPlayer([](Page& page) {
    later({"queue", "waiting.wav"});
    ASSERT_TRUE(waitUntil(page, "window.player().event === 'loadedmetadata'"));
    // Longer than the engine lets a playing track stand still.
    spinUntil([] { return false; }, 10s);
    later({"seek", "20"});
    ASSERT_TRUE(waitUntil(page, "window.player().time === 20"));
    later({"play"});
    EXPECT_TRUE(playing(page, "waiting.wav"));
    EXPECT_GE(player(page)["time"].get<double>(), 20);
    EXPECT_TRUE(sound::listenFor(sound::toneOver(0.1)));
    EXPECT_EQ(player(page)["statuses"], json({"1:00"}));
  });
}

// The sound server frozen while a track plays: the track stops moving, is given up as a failed
// one, and the engine plays the next file once the server is back, without waiting on the frozen
// pipeline.
TEST(Engine, ATrackThatStopsMovingIsGivenUpAndTheNextOnePlays) {
  fixtures::writeTone("a.wav", 60);
  fixtures::writeTone("b.wav", 60);
  const auto pidFile = std::filesystem::path(g_getenv("XDG_RUNTIME_DIR")) / "pulse" / "pid";
  const pid_t server = std::stoi(fixtures::readFile(pidFile));
  runPlayer([&](Page& page) {
    later({"a.wav", "b.wav"});
    ASSERT_TRUE(playing(page, "a.wav"));
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    const bool givenUp = waitUntil(page, "window.player().event === 'error'", 30s);
    ::kill(server, SIGCONT);
    ASSERT_TRUE(givenUp);
    EXPECT_TRUE(waitUntil(page, "window.player().statuses[0] === 'err'"));
    EXPECT_EQ(player(page)["button"], "Play");
    later({"next"});
    EXPECT_TRUE(playing(page, "b.wav"));
    EXPECT_TRUE(sound::listenFor(sound::toneOver(0.1)));
  });
}

// A sweep rising 200 Hz a second: the frequency heard on each side of the pause tells how much of
// the file went unheard (a tenth of a second would be 20 Hz) or was heard twice.
TEST(Engine, PauseAndResumeLoseNoAudio) {
  constexpr double kFrom = 300, kRise = 200;
  fixtures::writeFile(music() / "sweep.wav", fixtures::wavSweep(14, kFrom, kRise));
  runPlayer([&](Page& page) {
    later({"sweep.wav"});
    ASSERT_TRUE(playing(page, "sweep.wav"));
    sound::Recording recording;
    spinUntil([] { return false; }, 1500ms);
    later({"pause"});
    ASSERT_TRUE(waitUntil(page, "window.player().paused"));
    spinUntil([] { return false; }, 1000ms);
    later({"play"});
    ASSERT_TRUE(waitUntil(page, "await window.advancing()"));
    const auto samples = recording.stop();

    // The pause is the longest quiet run of 10 ms blocks, with sound on both sides.
    constexpr std::size_t kBlock = sound::kRate / 100;
    std::size_t quietFrom = 0, quietLength = 0, runFrom = 0;
    for (std::size_t block = 0; block * kBlock + kBlock <= samples.size(); ++block) {
      const std::vector<std::int16_t> part(samples.begin() + block * kBlock,
                                           samples.begin() + (block + 1) * kBlock);
      if (!sound::silent(part)) {
        runFrom = block + 1;
      } else if (block + 1 - runFrom > quietLength) {
        quietLength = block + 1 - runFrom;
        quietFrom = runFrom;
      }
    }
    ASSERT_GE(quietLength, 30u) << "no pause heard";
    const std::size_t before = quietFrom * kBlock, after = (quietFrom + quietLength) * kBlock;
    ASSERT_GT(before, 5 * kBlock);
    ASSERT_LT(after + 5 * kBlock, samples.size()) << "no sound after the pause";
    // 40 ms on each side, a block away from the edges where the sound starts and stops.
    const double last = sound::frequencyIn(samples, before - 5 * kBlock, before - kBlock);
    const double next = sound::frequencyIn(samples, after + kBlock, after + 5 * kBlock);
    ASSERT_GT(last, kFrom);
    // The two windows' middles lie 60 ms of the file apart when nothing is lost.
    EXPECT_NEAR(next - last, kRise * 0.06, kRise * 0.05)
        << "heard " << last << " Hz before the pause and " << next << " Hz after it";
  });
}

// Two files cut from one sine, the first ending near a crest, play as the one sine they were: the
// second runs on from the first's last sample, with nothing between them and no step the sine
// itself does not make, and the queue moves on to it.
TEST(Engine, TwoFilesCutFromOneToneJoinWithoutAGapOrAClick) {
  const auto tone = sound::splitTone(6);
  fixtures::writeFile(music() / "first.wav", tone.first);
  fixtures::writeFile(music() / "second.wav", tone.second);
  runPlayer([&](Page& page) {
    sound::Recording recording;
    later({"first.wav", "second.wav"});
    ASSERT_TRUE(waitUntil(page, "window.player().current === 'second.wav'", 30s));
    ASSERT_TRUE(waitUntil(page, "await window.advancing()"));
    // Stopped well before the second file's end, where the queue would start over with a jump.
    later({"pause"});
    ASSERT_TRUE(waitUntil(page, "window.player().paused"));
    const auto join = sound::examineJoin(recording.stop());
    EXPECT_EQ(page.eval("return window.ends;"), 1) << "the first file ran into the second";

    ASSERT_GT(join.span, sound::kSplitAtSample + sound::kRate / 10)
        << "the recording holds the first file and what followed it";
    EXPECT_EQ(join.insertedSilence, 0u);
    EXPECT_LT(join.largestStep, 1.5 * join.sineStep)
        << "a click: the sine never steps by more than " << join.sineStep;
  });
}

// The engine is told a next track, taken to the last moment of the loaded one, which hands the
// next one over, and then told nothing follows: the track ends as it would have, the next one is
// never heard, and playing again plays the track's own file.
TEST(Engine, ANextTrackTakenBackAtTheLastMomentIsNotHeard) {
  fixtures::writeTone("a.wav", 3);
  fixtures::writeFile(music() / "b.wav", fixtures::wav(3, 22050, [](double t) {
                        return 0.3 * std::sin(2 * std::numbers::pi * 880 * t);
                      }));
  runPlayer([](Page& page) {
    const auto call = [&page](const std::string& command, const std::string& args) {
      const auto answer = fixtures::invoke(page, command, args);
      EXPECT_TRUE(answer["ok"]) << command << ": " << answer.dump();
    };
    call("media|load", "{path: " + json((music() / "a.wav").string()).dump() + ", serial: 77}");
    ASSERT_TRUE(waitUntil(page, "window.player().event === 'loadedmetadata'"));
    call("media|next",
         "{next: {path: " + json((music() / "b.wav").string()).dump() + ", serial: 78}}");
    call("media|seek", "{seconds: 2.95}");
    ASSERT_TRUE(waitUntil(page, "window.player().time === 2.95 && !window.player().seeking"));
    call("media|next", "{next: null}");
    // Left waiting a while, as on a slow machine: longer than the engine lets a track that has
    // never played wait before it stops it back, which must not lose the track's own file.
    spinUntil([] { return false; }, std::chrono::milliseconds(1500));
    sound::Recording recording;
    call("media|play", "{}");
    ASSERT_TRUE(waitUntil(page, "window.player().event === 'ended'"));
    const auto end = recording.stop();
    EXPECT_EQ(page.eval("return window.ends;"), 1);
    EXPECT_LT(sound::toneLevel(end, 880), 0.01) << "the track taken back was heard";

    call("media|play", "{}");
    EXPECT_TRUE(sound::listenFor(sound::toneOver(0.1))) << "the track plays again";
  });
}

// Picks how loudness is evened out in the preferences panel, as a user does.
void chooseLoudness(Page& page, const std::string& label) {
  page.eval("document.querySelector('[aria-label=\"Open preferences\"]').click();");
  ASSERT_TRUE(
      page.waitFor("(() => { const button = [...document.querySelectorAll("
                   "'.loudness button')].find((b) => b.textContent === " +
                   json(label).dump() + "); button?.click(); return Boolean(button); })()"));
  ASSERT_TRUE(page.waitFor("document.querySelector('.loudness .selected')?.textContent === " +
                           json(label).dump()));
}

// ReplayGain tags even out loudness when asked: by the track's gain or the album's. Turning it on
// or off takes the next track; between track and album the playing track follows at once.
TEST(Engine, EvenLoudnessFollowsTheReplayGainTags) {
  const std::vector<std::string> tagged = {
      "taginject", "tags=replaygain-track-gain=(double)-12.0,replaygain-album-gain=(double)-6.0",
      "!", "flacenc"};
  for (const auto* name : {"a.flac", "b.flac", "c.flac"}) {
    fixtures::encodeTone(music() / name, 60, tagged);
  }
  runPlayer([](Page& page) {
    const auto heard = [] { return sound::steadyLevel(sound::record(1500ms)); };
    const auto choose = [&page](const std::string& label) { chooseLoudness(page, label); };
    later({"a.flac"});
    ASSERT_TRUE(playing(page, "a.flac"));
    // The first track of a fresh sound server may be moving a moment before it is heard.
    ASSERT_TRUE(sound::listenFor(sound::toneOver(0.01)));
    const double untouched = heard();
    ASSERT_GT(untouched, 0.01);

    choose("Per track");
    EXPECT_NEAR(heard() / untouched, 1.0, 0.15) << "the playing track changed";
    later({"b.flac"});
    ASSERT_TRUE(playing(page, "b.flac"));
    EXPECT_NEAR(heard() / untouched, 0.25, 0.05) << "-12 dB";

    choose("Per album");
    EXPECT_TRUE(spinUntil([&] { return std::abs(heard() / untouched - 0.5) < 0.08; }, 10s))
        << "-6 dB";

    choose("Off");
    later({"c.flac"});
    ASSERT_TRUE(playing(page, "c.flac"));
    EXPECT_NEAR(heard() / untouched, 1.0, 0.15);
  });
}

// The share of samples at full scale: clipped sound.
double fullScaleShare(const std::vector<std::int16_t>& samples) {
  if (samples.empty()) return 0;
  const auto clipped = std::count_if(samples.begin(), samples.end(),
                                     [](std::int16_t sample) { return std::abs(sample) >= 32700; });
  return double(clipped) / double(samples.size());
}

// A tag cannot make a track louder than its own samples allow. Its gain is bounded by the peak the
// analysis measured of the file (here 0.3 of full scale, so at most 1 / 0.3), never by the peak
// the tag claims; a file not measured yet is never raised, only lowered; and one track's gain never
// carries over to the next, run into without a gap.
TEST(Engine, ReplayGainTagsNeverTakeATrackPastFullScale) {
  const auto tagged = [](const std::string& tags) {
    return std::vector<std::string>{"taginject", "tags=" + tags, "!", "flacenc"};
  };
  const auto hostile =
      tagged("replaygain-track-gain=(double)19.9,replaygain-track-peak=(double)1e-6");
  fixtures::encodeTone(music() / "plain.flac", 20, {"flacenc"});
  fixtures::encodeTone(music() / "hostile.flac", 20, hostile);
  fixtures::encodeTone(music() / "unmeasured.flac", 20, hostile);
  fixtures::encodeTone(music() / "quiet.flac", 3, tagged("replaygain-track-gain=(double)-10.0"));
  fixtures::encodeTone(music() / "after.flac", 20, {"flacenc"});
  constexpr double kTonePeak = 0.3;
  runPlayer([&](Page& page) {
    chooseLoudness(page, "Per track");
    later({"volume", "100"});
    ASSERT_TRUE(page.waitFor("document.querySelector('.volumeControl input').value === '1'"));
    const auto heard = [] { return sound::record(1500ms); };

    later({"plain.flac"});
    ASSERT_TRUE(playing(page, "plain.flac"));
    const double untagged = sound::steadyLevel(heard());
    ASSERT_GT(untagged, 0.1);
    const double allowed = untagged / kTonePeak;

    later({"hostile.flac"});
    ASSERT_TRUE(playing(page, "hostile.flac"));
    // Once the analysis has measured the file, the tag's gain is taken as far as its peak allows.
    std::vector<std::int16_t> raised;
    EXPECT_TRUE(
        spinUntil([&] { return sound::steadyLevel(raised = heard()) > 1.5 * untagged; }, 20s))
        << "a quiet track the tag raises, measured";
    EXPECT_LE(sound::steadyLevel(raised), 1.05 * allowed) << "untagged " << untagged;
    EXPECT_EQ(fullScaleShare(raised), 0);

    // Loaded past the page, which so never has it analysed: its peak is unknown.
    const auto load = fixtures::invoke(
        page, "media|load",
        "{path: " + json((music() / "unmeasured.flac").string()).dump() + ", serial: 900}");
    ASSERT_TRUE(load["ok"]) << load.dump();
    ASSERT_TRUE(waitUntil(page, "window.player().event === 'loadedmetadata'"));
    ASSERT_TRUE(fixtures::invoke(page, "media|play", "{}")["ok"]);
    ASSERT_TRUE(sound::listenFor(sound::toneOver(0.05)));
    const auto unmeasured = heard();
    EXPECT_LE(sound::steadyLevel(unmeasured), 1.05 * untagged) << "raised before it was measured";
    EXPECT_EQ(fullScaleShare(unmeasured), 0);

    later({"quiet.flac", "after.flac"});
    ASSERT_TRUE(playing(page, "quiet.flac"));
    EXPECT_NEAR(sound::steadyLevel(heard()) / untagged, std::pow(10, -10.0 / 20), 0.05);
    ASSERT_TRUE(playing(page, "after.flac"));
    EXPECT_NEAR(sound::steadyLevel(heard()) / untagged, 1.0, 0.1) << "the gain carried over";
  });
}

// Each time report the page hears while a track plays changes what it shows: the label's second
// or the bars played (one of 96, here every 2.5 s). Reports that showed the same would each cost
// the page a render and the window a redraw.
TEST(Engine, TellsThePlayingTimeWhenWhatThePageShowsOfItChanges) {
  fixtures::writeTone("long.wav", 240);
  runPlayer([](Page& page) {
    later({"long.wav"});
    ASSERT_TRUE(playing(page, "long.wav"));
    page.eval(
        "window.reports = [];"
        "window.__QUORL_EVENTS__.listen('media', ({ payload }) => {"
        "  if (payload.type === 'timeupdate') window.reports.push(payload);"
        "});");
    ASSERT_TRUE(waitUntil(page, "window.reports.length >= 6"));
    const auto reports = page.eval("return window.reports;");
    const auto shown = [](const json& report) {
      const double time = report["currentTime"];
      const double duration = report["duration"];
      return std::pair{std::floor(time), std::floor(time / duration * 96 + 0.5)};
    };
    for (std::size_t i = 1; i < reports.size(); ++i) {
      EXPECT_NE(shown(reports[i]), shown(reports[i - 1])) << reports[i - 1] << reports[i];
      EXPECT_GT(reports[i]["currentTime"].get<double>(),
                reports[i - 1]["currentTime"].get<double>());
    }
  });
}

}  // namespace
}  // namespace quorl::e2e
