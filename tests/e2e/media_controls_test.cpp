// The desktop's media controls: real MPRIS clients (playerctl, gdbus) on the test session's bus
// drive the running player and read what it plays. What the player does is read from its media
// element and its queue, what it sounds like from the sound server, what it stores from its
// preferences file.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"
#include "sound.h"

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;
using fixtures::music;
using gtk::GStrvPtr;
using nlohmann::json;

using fixtures::kBusName;
using fixtures::kObjectPath;

struct Ran {
  int status = -1;
  std::string out;
};

// Runs a client to its end without a shell, while the player of this process keeps answering.
Ran run(std::vector<std::string> args) {
  return fixtures::runOffMainLoop([args]() mutable {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Ran ran;
    char* out = nullptr;
    int status = 0;
    if (g_spawn_sync(nullptr, argv.data(), nullptr,
                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                     nullptr, &out, nullptr, &status, nullptr)) {
      ran.status = g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
    }
    const gtk::GCharPtr owned(out);
    ran.out = owned ? owned.get() : "";
    return ran;
  });
}

std::string playerctl(std::vector<std::string> args) {
  args.insert(args.begin(), {"playerctl", "--player=quorl"});
  auto ran = run(args);
  while (!ran.out.empty() && ran.out.back() == '\n') ran.out.pop_back();
  return ran.status == 0 ? ran.out : "failed: " + ran.out;
}

std::vector<std::string> gdbusCall(const std::string& method, std::vector<std::string> args = {}) {
  std::vector<std::string> call = {"gdbus",         "call",      "--session", "--dest", kBusName,
                                   "--object-path", kObjectPath, "--method",  method};
  call.insert(call.end(), args.begin(), args.end());
  return call;
}

// What a client sees settles once the engine or the page has told it; until then it shows the
// state before.
::testing::AssertionResult shows(const std::vector<std::string>& args,
                                 const std::string& expected) {
  std::string last;
  if (spinUntil([&] { return (last = playerctl(args)) == expected; }, 20s)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "playerctl " << args.front() << " shows " << last << ", not " << expected;
}

// `gdbus monitor` on the player's object, its output collected as it comes.
class Monitor {
 public:
  Monitor() {
    const auto monitor = spawnPiped(
        {"gdbus", "monitor", "--session", "--dest", kBusName, "--object-path", kObjectPath});
    pid_ = monitor.pid;
    reader_ = std::thread([this, out = monitor.out] {
      char buffer[4096];
      for (ssize_t got; (got = ::read(out, buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(mutex_);
        text_.append(buffer, got);
      }
      ::close(out);
    });
  }
  ~Monitor() {
    ::kill(pid_, SIGTERM);
    reader_.join();
    waitForExit(pid_);
  }

  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  // Whether the output after `from` shows every one of `parts` within the timeout.
  bool heard(std::size_t from, const std::vector<std::string>& parts) {
    return spinUntil(
        [&] {
          const auto seen = text().substr(std::min(from, text().size()));
          for (const auto& part : parts) {
            if (seen.find(part) == std::string::npos) return false;
          }
          return true;
        },
        20s);
  }

 private:
  GPid pid_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::string text_;
};

json player(Page& page) { return page.eval("return window.player();"); }

::testing::AssertionResult waitUntil(Page& page, const std::string& condition) {
  if (page.waitFor(condition)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "never " << condition << "; the player shows " << player(page).dump();
}

::testing::AssertionResult playing(Page& page, const std::string& name) {
  return waitUntil(
      page, "window.player().current === " + json(name).dump() + " && await window.advancing()");
}

auto tone = [](const std::vector<std::int16_t>& samples) {
  return sound::toneLevel(samples, 440) > 0.1;
};

TEST(MediaControls, PublishTheRunningPlayer) {
  for (auto name : {"a.wav", "b.wav"}) fixtures::writeFile(music() / name, fixtures::wavTone(40));
  runPlayer([](Page& page) {
    ASSERT_TRUE(shows({"status"}, "Stopped")) << "nothing queued yet";
    const auto introspection =
        run({"gdbus", "introspect", "--session", "--dest", kBusName, "--object-path", kObjectPath});
    ASSERT_EQ(introspection.status, 0);
    for (const char* part :
         {"interface org.mpris.MediaPlayer2 {", "interface org.mpris.MediaPlayer2.Player {",
          "Identity = 'Quorl Player'", "DesktopEntry = 'app.quorl.player'",
          "SupportedUriSchemes = ['file']", "'audio/flac'", "CanRaise = true", "CanQuit = true",
          "PlaybackStatus = 'Stopped'", "CanGoNext = false", "CanPlay = false",
          "'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/TrackList/NoTrack'>",
          "Seek(in  x Offset)", "SetPosition(in  o TrackId,", "OpenUri(in  s Uri)",
          "Seeked(x Position);", "readwrite d Volume"}) {
      EXPECT_NE(introspection.out.find(part), std::string::npos) << part << "\n"
                                                                 << introspection.out;
    }

    Monitor monitor;
    ASSERT_TRUE(monitor.heard(0, {"is owned by"}));
    ASSERT_EQ(launch({"a.wav", "b.wav"}, music()), 0);
    ASSERT_TRUE(playing(page, "a.wav"));
    EXPECT_TRUE(shows({"status"}, "Playing"));
    EXPECT_TRUE(shows({"metadata", "xesam:title"}, "a.wav"));
    EXPECT_TRUE(shows({"metadata", "mpris:length"}, "40000000"));
    EXPECT_TRUE(shows({"metadata", "xesam:url"}, "file://" + (music() / "a.wav").string()));
    EXPECT_TRUE(shows({"metadata", "mpris:trackid"}, "'/app/quorl/player/track/1'"));

    // A report the host cannot read is refused, and the desktop keeps the last one it could.
    for (const char* bad : {
             "{volume: 1}",
             "{track: null, volume: 'loud'}",
             "{track: null, volume: -1}",
             "{track: {title: 'a', path: ''}, volume: 1}",
             "{track: {id: 'a.wav', title: 'a', path: ''}, volume: 1}",
         }) {
      EXPECT_EQ(fixtures::invoke(page, "report_now_playing", bad)["ok"], false) << bad;
    }
    EXPECT_TRUE(shows({"status"}, "Playing"));
    EXPECT_TRUE(shows({"metadata", "xesam:title"}, "a.wav"));

    // A change of track reaches listeners without their asking.
    const auto before = monitor.text().size();
    ASSERT_EQ(playerctl({"next"}), "");
    EXPECT_TRUE(playing(page, "b.wav"));
    EXPECT_TRUE(monitor.heard(
        before, {"org.freedesktop.DBus.Properties.PropertiesChanged", "'xesam:title': <'b.wav'>",
                 "'mpris:trackid': <objectpath '/app/quorl/player/track/2'>"}));
    EXPECT_TRUE(shows({"metadata", "xesam:title"}, "b.wav"));
    // The only media player on the bus is this one: the web view plays nothing to publish.
    EXPECT_EQ(run({"playerctl", "--list-all"}).out, "quorl\n");

    // Play, pause and stop as the launch requests do them.
    ASSERT_EQ(playerctl({"play-pause"}), "");
    ASSERT_TRUE(waitUntil(page, "window.player().paused"));
    EXPECT_TRUE(shows({"status"}, "Paused"));
    EXPECT_TRUE(sound::listenFor(sound::silent)) << "paused, yet still sounding";
    ASSERT_EQ(playerctl({"pause"}), "");
    EXPECT_TRUE(shows({"status"}, "Paused")) << "pause while paused changes nothing";
    ASSERT_EQ(playerctl({"play-pause"}), "");
    EXPECT_TRUE(playing(page, "b.wav"));
    EXPECT_TRUE(sound::listenFor(tone));
    ASSERT_EQ(playerctl({"play"}), "");
    EXPECT_TRUE(playing(page, "b.wav")) << "play while playing changes nothing";
    ASSERT_EQ(playerctl({"stop"}), "");
    EXPECT_TRUE(waitUntil(page, "window.player().paused && window.player().time === 0"));
    EXPECT_TRUE(shows({"status"}, "Stopped"));
    ASSERT_EQ(playerctl({"play"}), "");
    EXPECT_TRUE(playing(page, "b.wav"));
    ASSERT_EQ(playerctl({"pause"}), "");
    ASSERT_TRUE(waitUntil(page, "window.player().paused"));

    // Positions: absolute in the current track, then relative, each announced as a seek.
    auto mark = monitor.text().size();
    ASSERT_EQ(playerctl({"position", "20"}), "");
    EXPECT_TRUE(waitUntil(page, "window.player().time === 20"));
    EXPECT_TRUE(monitor.heard(mark, {"org.mpris.MediaPlayer2.Player.Seeked (int64 20000000,)"}));
    EXPECT_TRUE(shows({"position"}, "20.000000"));
    ASSERT_EQ(playerctl({"position", "5-"}), "");
    EXPECT_TRUE(waitUntil(page, "window.player().time === 15"));
    ASSERT_EQ(playerctl({"position", "5+"}), "");
    EXPECT_TRUE(waitUntil(page, "window.player().time === 20"));
    EXPECT_TRUE(shows({"position"}, "20.000000"));
    // A position for a track that is no longer current is stale, and past the end is nowhere:
    // neither moves the track. The controls reach the page in order, so once a good position
    // taken after them is announced, any move of theirs would have been announced before it.
    mark = monitor.text().size();
    for (const auto& [track, position] : {std::pair{"/app/quorl/player/track/1", "5000000"},
                                          std::pair{"/app/quorl/player/track/2", "500000000"},
                                          std::pair{"/app/quorl/player/track/2", "7000000"}}) {
      EXPECT_EQ(
          run(gdbusCall("org.mpris.MediaPlayer2.Player.SetPosition", {track, position})).status, 0)
          << track << " " << position;
    }
    EXPECT_TRUE(waitUntil(page, "window.player().time === 7"));
    EXPECT_TRUE(monitor.heard(mark, {"Seeked (int64 7000000,)"}));
    const auto seeks = monitor.text().substr(mark);
    EXPECT_EQ(seeks.find("Seeked"), seeks.find("Seeked (int64 7000000,)")) << seeks;
    EXPECT_EQ(player(page)["current"], "b.wav");
    // While playing, the position read moves on between the engine's time updates.
    // What is checked is the host carrying the engine's position forward, so the wait is for
    // the desktop to show it playing, not for the media element's own progress.
    ASSERT_EQ(playerctl({"play"}), "");
    ASSERT_TRUE(shows({"status"}, "Playing"));
    const double from = std::stod(playerctl({"position"}));
    EXPECT_TRUE(spinUntil([&] { return std::stod(playerctl({"position"})) > from + 1; }, 20s));

    // Within its first 3 s, previous goes to the entry before; past them it restarts the track.
    ASSERT_EQ(playerctl({"previous"}), "");
    EXPECT_TRUE(waitUntil(page, "window.player().current === 'b.wav' && window.player().time < 3"));
    ASSERT_EQ(playerctl({"pause"}), "");
    ASSERT_EQ(playerctl({"position", "0"}), "");
    ASSERT_TRUE(waitUntil(page, "window.player().paused && window.player().time === 0"));
    ASSERT_EQ(playerctl({"previous"}), "");
    EXPECT_TRUE(playing(page, "a.wav"));

    // The volume is the stored preference, both ways.
    ASSERT_EQ(playerctl({"volume", "0.3"}), "");
    EXPECT_TRUE(
        spinUntil([] { return fixtures::storedPreferences().value("volume", 0.0) == 0.3; }, 20s))
        << fixtures::storedPreferences().dump();
    EXPECT_TRUE(shows({"volume"}, "0.300000"));
    mark = monitor.text().size();
    ASSERT_EQ(launch({"volume", "50"}, music()), 0);
    EXPECT_TRUE(monitor.heard(mark, {"'Volume': <0.5>"}));
    EXPECT_TRUE(shows({"volume"}, "0.500000"));
  });
}

// The CPU time this process (the player, every thread of it) has used so far, in seconds.
double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU time this process uses while it waits `window` with nothing to play.
double cpuWhileIdle(std::chrono::milliseconds window) {
  const auto before = cpuSeconds();
  spinUntil([] { return false; }, window);
  return cpuSeconds() - before;
}

// A file whose parser would walk gigabytes of holes, met as the next track run into without a
// gap: it is refused before it plays, the track before ends as it would, and the desktop sees the
// refused entry, not playing, with nothing left spinning.
TEST(MediaControls, ASparseWavAsTheNextTrackIsRefusedAndNothingSpins) {
  fixtures::writeTone("a.wav", 2);
  fixtures::writeSparseWav(music() / "holes.wav", 5);
  runPlayer([](Page& page) {
    fixtures::later({"a.wav", "holes.wav"});
    ASSERT_TRUE(playing(page, "a.wav"));
    EXPECT_TRUE(waitUntil(page,
                          "window.player().current === 'holes.wav' && "
                          "window.player().event === 'error' && window.player().statuses[1] === "
                          "'err'"));
    // Paused at its start, which the desktop calls stopped.
    EXPECT_TRUE(shows({"status"}, "Stopped"));
    EXPECT_LT(cpuWhileIdle(3s), 1.0) << "seconds of CPU in 3 s";
  });
}

// Polls what the page and the desktop show until the engine reports an error: whether, once the
// page showed the track playing, both showed it paused before the error.
bool pausedBeforeTheError(Page& page) {
  bool played = false;
  bool paused = false;
  const bool failed = spinUntil(
      [&] {
        const auto shown = player(page);
        if (shown["event"] == "error") return true;
        played |= shown["button"] == "Pause";
        paused |= played && shown["button"] == "Play" && playerctl({"status"}) != "Playing";
        return false;
      },
      30s);
  return failed && paused;
}

// What the desktop and the page show follows what is heard: a stream that stalls is shown paused
// on both long before the engine gives it up as an error, and one cut short while it plays ends.
TEST(MediaControls, AStreamThatCannotGoOnIsNotPlaying) {
  fixtures::writeTone("a.wav", 2);
  fixtures::writeWavRunningIntoHoles(music() / "holes.wav", 5);
  fixtures::encodeTone(music() / "long.wav", 60, {"wavenc"});
  runPlayer([](Page& page) {
    // Launched, it is asked to play at once.
    fixtures::later({"holes.wav"});
    ASSERT_TRUE(waitUntil(page, "window.player().current === 'holes.wav'"));
    EXPECT_TRUE(pausedBeforeTheError(page)) << "a file that never became ready";

    // Cut short past where it plays: its stream either ends, and the next entry plays, or stops,
    // and both show it paused.
    fixtures::later({"long.wav", "a.wav"});
    ASSERT_TRUE(playing(page, "long.wav"));
    ASSERT_TRUE(waitUntil(page, "window.player().time > 2"));
    std::filesystem::resize_file(music() / "long.wav", 64 * 1024);
    EXPECT_TRUE(spinUntil(
        [&] {
          const auto shown = player(page);
          return shown["current"] == "a.wav" ||
                 (shown["button"] == "Play" && playerctl({"status"}) != "Playing");
        },
        20s))
        << "a file cut short while it plays; the player shows " << player(page).dump();

    // The queue is the sparse file, then these two: the second runs on into the sparse file.
    fixtures::later({"a.wav"});
    ASSERT_TRUE(playing(page, "a.wav"));
    EXPECT_TRUE(pausedBeforeTheError(page)) << "a next track that never began";
    EXPECT_TRUE(shows({"status"}, "Paused"));
  });
}

// The length the desktop shows, in microseconds, or -1 while it shows none.
long long shownLength() {
  const auto length = playerctl({"metadata", "mpris:length"});
  return length.empty() || !std::isdigit(static_cast<unsigned char>(length[0]))
             ? -1
             : std::stoll(length);
}

// Files without a header that gives their length: an MP3 at a variable bit rate without a Xing
// frame, and raw AAC in ADTS frames. Their parsers estimate one from the bit rate, which here
// starts high, on noise, and falls low, on a faint tone. Once the analysis has decoded the whole
// file, the engine, the timeline, the seeks and the desktop go by the decoded length.
TEST(MediaControls, TheDecodedLengthReplacesTheEstimate) {
  std::minstd_rand noise(7);
  const auto source = music() / "source.wav";
  fixtures::writeFile(source, fixtures::wav(60, 44100, [&noise](double t) {
                        return t < 8 ? double(noise()) / noise.max() - 0.5
                                     : 0.001 * std::sin(2 * std::numbers::pi * 440 * t);
                      }));
  const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
      {"vbr.mp3", {"lamemp3enc", "target=quality", "quality=0"}},
      {"raw.aac", {"avenc_aac", "!", "aacparse", "!", "audio/mpeg,stream-format=adts"}},
  };
  for (const auto& [name, encoder] : files) {
    std::vector<std::string> words = {
        "filesrc", "location=" + source.string(), "!", "wavparse", "!", "audioconvert", "!"};
    words.insert(words.end(), encoder.begin(), encoder.end());
    for (const auto& word : {"!", "filesink"}) words.push_back(word);
    words.push_back("location=" + (music() / name).string());
    ASSERT_TRUE(fixtures::gstLaunch(words)) << name;
  }
  std::filesystem::remove(source);
  runPlayer([&](Page& page) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto& name = files[i].first;
      fixtures::later({name});
      ASSERT_TRUE(waitUntil(page, "window.player().current === " + json(name).dump() +
                                      " && window.player().statuses[" + std::to_string(i) +
                                      "] === '1:00'"));
      const auto decoded = fixtures::invoke(
          page, "decode_audio_file", "{path: " + json((music() / name).string()).dump() + "}");
      ASSERT_TRUE(decoded["ok"]) << decoded.dump();
      const double seconds = decoded["value"]["duration"].get<double>();
      ASSERT_NEAR(seconds, 60, 0.1) << name;
      EXPECT_TRUE(waitUntil(
          page, "Math.abs(window.player().duration - " + json(seconds).dump() + ") < 0.001"))
          << name;
      EXPECT_TRUE(waitUntil(page,
                            "document.querySelector('.timeRow span:last-child')?.textContent "
                            "=== '1:00'"))
          << name;
      long long length = -1;
      EXPECT_TRUE(spinUntil(
          [&] { return std::llabs((length = shownLength()) - std::llround(seconds * 1e6)) < 1000; },
          20s))
          << name << ": the desktop shows " << length;
      // Taken where it was sent, past the first estimate, which was short of it, and played on
      // from there. Sent far enough from the end for the engine to report a second played before
      // it has decoded the file to its end, after which it reports no position until the next.
      fixtures::later({"seek", "55"});
      EXPECT_TRUE(waitUntil(page, "window.sought()?.from === 55 && window.sought().furthest > 56"))
          << name << ": " << page.eval("return window.sought();");
    }
  });
}

TEST(MediaControls, OpenAFileRaiseTheWindowAndQuit) {
  fixtures::writeFile(music() / "c.wav", fixtures::wavTone(30));
  fixtures::writeFile(music() / "d.wav", fixtures::wavTone(30));
  runPlayer([](Page& page) {
    ASSERT_TRUE(shows({"status"}, "Stopped"));
    ASSERT_EQ(playerctl({"open", "file://" + (music() / "c.wav").string()}), "");
    EXPECT_TRUE(playing(page, "c.wav"));
    EXPECT_TRUE(sound::listenFor(tone));
    // Relative to nothing but the URI: opened the same way from anywhere.
    ASSERT_EQ(run(gdbusCall("org.mpris.MediaPlayer2.Player.OpenUri",
                            {"file://" + (music() / "d.wav").string()}))
                  .status,
              0);
    EXPECT_TRUE(playing(page, "d.wav"));
    for (const char* uri : {"http://example.invalid/e.wav", "file://elsewhere/music/e.wav"}) {
      EXPECT_NE(run(gdbusCall("org.mpris.MediaPlayer2.Player.OpenUri", {uri})).status, 0) << uri;
    }
    EXPECT_EQ(player(page)["names"], json({"c.wav", "d.wav"}));

    gtk_widget_set_visible(GTK_WIDGET(page.window()), FALSE);
    ASSERT_EQ(run(gdbusCall("org.mpris.MediaPlayer2.Raise")).status, 0);
    EXPECT_TRUE(spinUntil([&] { return gtk_widget_get_visible(GTK_WIDGET(page.window())); }, 20s));
  });

  // Quit ends the player like its own menu's Quit.
  const GPid pid = spawnPlayer({}, g_get_home_dir());
  ASSERT_TRUE(spinUntil([] { return playerctl({"status"}) == "Stopped"; }, 30s));
  EXPECT_EQ(run(gdbusCall("org.mpris.MediaPlayer2.Quit")).status, 0);
  EXPECT_EQ(waitForExit(pid), 0);
}

TEST(MediaControls, WithoutASessionBusThePlayerStillPlays) {
  fixtures::writeFile(music() / "tone.wav", fixtures::wavTone(30));
  // No session bus at all: nothing to own a name on, nothing to hand later launches to.
  GStrvPtr environment(g_environ_unsetenv(g_get_environ(), "DBUS_SESSION_BUS_ADDRESS"));
  const GPid pid = spawnPlayer({"tone.wav"}, music(), environment.get());
  EXPECT_TRUE(sound::listenFor(tone, 30s));
  EXPECT_NE(playerctl({"status"}).rfind("failed", 0), std::string::npos);
  ::kill(pid, SIGTERM);
  waitForExit(pid);
}

}  // namespace
}  // namespace quorl::e2e
