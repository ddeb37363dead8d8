// How soon a command is heard: pause, resume, seek and volume, given through MPRIS (playerctl) and
// through a later launch's command line, from the moment the command is issued to the first sample
// of the changed sound on the null sink's monitor; and a later launch's "play FILE" to the file's
// first sound. The player, started as a user starts it, against the reference player
// (reference_player.cpp) driven the same ways. Prints medians and the slowest as "key value" lines
// for measure.sh.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../tests/e2e/fixtures.h"
#include "../tests/e2e/player_harness.h"
#include "../tests/e2e/sound.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "sound_changes.h"
#include "timed_recording.h"
#include "usage.h"

namespace quorl::bench {
namespace {

using namespace std::chrono_literals;
using e2e::fixtures::music;

// A player under measurement: the program started with the sweep and launched again with each
// command, and the name playerctl knows it by.
struct Target {
  std::string name;
  std::string program;
  std::string mpris;
};

// A sweep whose pitch tells where in it the sound comes from: 20 Hz higher each second.
constexpr double kSweepSeconds = 180, kSweepFrom = 1000, kSweepRise = 20;
double pitchAt(double seconds) { return kSweepFrom + kSweepRise * seconds; }

GPid start(const std::vector<std::string>& args) {
  const GPid pid = startQuietly(args, music());
  EXPECT_GT(pid, 0) << args.front();
  return pid;
}

// Whether the desktop's media controls see `target` playing, within 20 s.
bool publishedPlaying(const Target& target) {
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline) {
    char *out = nullptr, *errors = nullptr;
    g_spawn_command_line_sync(("playerctl --player=" + target.mpris + " status").c_str(), &out,
                              &errors, nullptr, nullptr);
    const gtk::GCharPtr owned(out), unread(errors);
    if (owned && std::string(owned.get()) == "Playing\n") return true;
    rest(200ms);
  }
  return false;
}

// Issues `command` and answers the milliseconds from then to the change `find` looks for; nothing
// when it was not heard within a few seconds.
std::optional<double> timeToChange(const std::vector<std::string>& command, const Finder& find) {
  TimedRecording recording;
  // The sound before the command, whose level a change of volume is measured against.
  const auto ready = Clock::now() + 5s;
  while (recording.samples().size() < 300 * kMillisecond && Clock::now() < ready) rest(20ms);
  const auto issued = Clock::now();
  const GPid pid = start(command);
  std::optional<std::size_t> heard;
  while (!heard && Clock::now() < issued + 5s) {
    rest(50ms);
    heard = find(recording.samples(), recording.sampleAt(issued));
  }
  e2e::waitForExit(pid);
  if (!heard) return std::nullopt;
  return std::chrono::duration<double, std::milli>(recording.timeOf(*heard) - issued).count();
}

// One command, in the words playerctl takes and the words a later launch takes, and the change it
// makes to the sweep.
struct Step {
  std::string key;
  std::vector<std::string> mpris;
  std::vector<std::string> commandLine;
  Finder find;
};

// The commands of one round; seeks go back and forth between two places far apart in the sweep.
std::vector<Step> round(int number) {
  const int target = number % 2 == 0 ? 60 : 150;
  const auto at = std::to_string(target);
  return {
      {"pause", {"pause"}, {"pause"}, wentSilent},
      {"resume", {"play"}, {"play"}, becameAudible},
      {"seek", {"position", at}, {"seek", at}, toneAt(pitchAt(target))},
      {"volume", {"volume", "0.4"}, {"volume", "0.4"}, levelTimes(0.4)},
      {"volume", {"volume", "1"}, {"volume", "1"}, levelTimes(2.5)},
  };
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void measure(const Target& target, int rounds) {
  const auto sweep = music() / "sweep.wav";
  const auto tone = music() / "tone.wav";
  const GPid pid = start({target.program, sweep.string()});
  ASSERT_TRUE(e2e::sound::listenFor([](const Samples& s) { return !e2e::sound::silent(s); }, 60s))
      << target.name << " never played";
  ASSERT_TRUE(publishedPlaying(target)) << target.name;
  rest(3s);  // the track's analysis done, as a listener's first seconds would have it

  std::map<std::string, std::vector<double>> delays;
  const auto take = [&](const std::string& key, const std::vector<std::string>& command,
                        const Finder& find) {
    const auto delay = timeToChange(command, find);
    EXPECT_TRUE(delay) << target.name << ": nothing heard of " << command.back();
    if (delay) delays[key].push_back(*delay);
    rest(300ms);  // the change played out before the next command
  };
  int number = 0;
  for (const bool byMpris : {true, false}) {
    for (int i = 0; i < rounds; ++i) {
      for (const auto& step : round(number++)) {
        std::vector<std::string> command = {"playerctl", "--player=" + target.mpris};
        if (!byMpris) command = {target.program};
        const auto& words = byMpris ? step.mpris : step.commandLine;
        command.insert(command.end(), words.begin(), words.end());
        take(target.name + (byMpris ? "-mpris-" : "-cli-") + step.key, command, step.find);
      }
    }
  }
  for (int i = 0; i < rounds; ++i) {
    EXPECT_TRUE(timeToChange({target.program, "pause"}, wentSilent)) << target.name;
    take(target.name + "-play-file", {target.program, "play", tone.string()}, becameAudible);
  }
  ::kill(pid, SIGTERM);
  e2e::waitForExit(pid);
  for (const auto& [key, values] : delays) {
    std::printf("%s-ms %.1f\n", key.c_str(), median(values));
    std::printf("%s-slowest-ms %.1f\n", key.c_str(),
                *std::max_element(values.begin(), values.end()));
  }
}

TEST(Bench, Commands) {
  e2e::fixtures::writeFile(music() / "sweep.wav",
                           e2e::fixtures::wavSweep(kSweepSeconds, kSweepFrom, kSweepRise));
  e2e::fixtures::writeTone("tone.wav", 60);
  const char* runs = std::getenv("QUORL_BENCH_RUNS");
  const int rounds = runs ? std::max(1, std::atoi(runs)) : 7;
  const auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  measure({"player", e2e::playerExecutable().string(), "quorl"}, rounds);
  measure({"reference", (here / "reference_player").string(), "quorlreference"}, rounds);
}

}  // namespace
}  // namespace quorl::bench
