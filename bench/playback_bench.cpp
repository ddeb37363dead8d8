// Playing and analysing in the running player: how long a track takes to be analysed and how much
// memory that adds, how soon a later launch's "play" is heard, and what playing costs. Prints
// "key value" lines for measure.sh, which sets them against its references.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/e2e/fixtures.h"
#include "../tests/e2e/player_harness.h"

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;

using fixtures::music;

double nowMs() { return static_cast<double>(g_get_real_time()) / 1000.0; }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Music-like content: a chord under pink noise whose loudness swells, so encoders and decoders
// work as hard as on a recording rather than on a pure tone.
void makeTrack(const std::filesystem::path& file, int seconds,
               const std::vector<std::string>& encoder) {
  if (std::filesystem::exists(file)) return;
  std::vector<std::string> words = {
      "audiomixer", "name=mix", "!", "audio/x-raw,rate=44100,channels=2", "!", "audioconvert", "!"};
  words.insert(words.end(), encoder.begin(), encoder.end());
  for (const auto& word : {"!", "filesink"}) words.push_back(word);
  words.push_back("location=" + file.string());
  const long buffers = seconds * 44100L / 1024;
  for (const auto& voice : {"wave=pink-noise volume=0.15", "wave=sine freq=220 volume=0.2",
                            "wave=sine freq=277 volume=0.15", "wave=sine freq=330 volume=0.15"}) {
    for (const auto& word : {"audiotestsrc", "samplesperbuffer=1024"}) words.push_back(word);
    words.push_back("num-buffers=" + std::to_string(buffers));
    std::istringstream settings(voice);
    for (std::string word; settings >> word;) words.push_back(word);
    for (const auto& word : {"!", "mix."}) words.push_back(word);
  }
  ASSERT_TRUE(fixtures::gstLaunch(words)) << file;
}

// The process and every process it started, WebKit's web and network processes among them.
std::vector<int> familyOf(int root) {
  std::map<int, int> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    parents[std::stoi(name)] = parent;
  }
  std::set<int> family{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (family.contains(parent) && family.insert(pid).second) grew = true;
    }
  }
  return {family.begin(), family.end()};
}

// Resident memory of the player's processes in MB, in all and by process name (the host is
// this process; WebKit adds its web and network processes).
std::map<std::string, double> residentMb() {
  std::map<std::string, double> mb;
  for (int pid : familyOf(getpid())) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string name;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("VmRSS:", 0) == 0) {
        const double value = std::stod(line.substr(6)) / 1024;
        mb[pid == getpid() ? "host" : name] += value;
        mb["all"] += value;
      }
    }
  }
  return mb;
}

// CPU seconds used so far by the player's processes.
double cpuSeconds(const std::vector<int>& pids) {
  double ticks = 0;
  for (int pid : pids) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field) fields.push_back(field);
    if (fields.size() > 12) ticks += std::stod(fields[11]) + std::stod(fields[12]);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void installStatusClock(Page& page) {
  page.eval(R"js(
    window.labels = [];
    new MutationObserver(() => {
      const label = document.querySelector(".queueItem.active .queueStatus")?.textContent;
      if (label && label !== window.labels.at(-1)?.label) {
        window.labels.push({ label, at: performance.now() });
      }
    }).observe(document.querySelector(".queueList"),
               { subtree: true, childList: true, characterData: true });
    window.playingAt = [];
    document.querySelector("audio").addEventListener("playing",
        () => window.playingAt.push(performance.timeOrigin + performance.now()));
  )js");
}

// Queues the file as the first, and so current, track of a fresh player and times its analysis
// from "scan" to its duration by the page's clock, sampling the processes' memory meanwhile.
void analyse(const std::string& key, const std::filesystem::path& file) {
  runPlayer([&](Page& page) {
    installStatusClock(page);
    spinUntil([] { return false; }, 1s);  // let the page settle, as a user's would have
    const auto before = residentMb();
    auto peak = before;
    ASSERT_EQ(launch({"queue", file.string()}, music()), 0);
    const bool done = spinUntil(
        [&] {
          for (const auto& [name, mb] : residentMb()) peak[name] = std::max(peak[name], mb);
          spinUntil([] { return false; }, 50ms);
          return page.eval(
                     "const last = window.labels.at(-1)?.label;"
                     "return last !== undefined && last !== 'scan';") == true;
        },
        10min);
    ASSERT_TRUE(done);
    const auto labels = page.eval("return window.labels;");
    ASSERT_EQ(labels.front()["label"], "scan") << labels.dump();
    ASSERT_NE(labels.back()["label"], "err") << file;
    std::printf("%s-ms %.1f\n", key.c_str(),
                labels.back()["at"].get<double>() - labels.front()["at"].get<double>());
    for (const auto& [name, mb] : peak) {
      const auto base = before.contains(name) ? before.at(name) : 0.0;
      std::printf("%s-mb%s %.1f\n", key.c_str(), name == "all" ? "" : ("-" + name).c_str(),
                  mb - base);
    }
    if (key == "hour-flac") {
      // Desktops usually run their sound at 48 kHz, which makes the pass resample.
      std::printf("hour-flac-48k-ms %.1f\n", page.eval("const start = performance.now();"
                                                       "await window.__QUORL_IPC__.invoke("
                                                       "'decode_audio_file', { path: " +
                                                       nlohmann::json(file.string()).dump() +
                                                       ", sampleRate: 48000 });"
                                                       "return performance.now() - start;")
                                                 .get<double>());
    }
  });
}

// The shortest time to decode a file and throw the samples away.
void decodeFloor(const std::string& key, const std::filesystem::path& file) {
  std::vector<double> times;
  for (int i = 0; i < 2; ++i) {
    const double start = nowMs();
    ASSERT_TRUE(fixtures::gstLaunch(
        {"filesrc", "location=" + file.string(), "!", "decodebin", "!", "fakesink"}));
    times.push_back(nowMs() - start);
  }
  std::printf("%s-floor-ms %.1f\n", key.c_str(), *std::min_element(times.begin(), times.end()));
}

// CPU seconds the children ended so far have used.
double childCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr auto kListening = 10s;

TEST(Bench, Playback) {
  const auto hourFlac = music() / "hour.flac";
  const auto hourMp3 = music() / "hour.mp3";
  const auto shortFlac = music() / "four.flac";
  makeTrack(hourFlac, 3600, {"flacenc"});
  makeTrack(hourMp3, 3600, {"lamemp3enc", "target=bitrate", "bitrate=192"});
  makeTrack(shortFlac, 240, {"flacenc"});
  decodeFloor("hour-flac", hourFlac);
  decodeFloor("hour-mp3", hourMp3);
  decodeFloor("four-flac", shortFlac);
  analyse("hour-flac", hourFlac);
  analyse("hour-mp3", hourMp3);
  analyse("four-flac", shortFlac);

  runPlayer([&](Page& page) {
    installStatusClock(page);
    std::printf("sample-rate %.0f\n", page.eval(R"js(
      const context = new AudioContext();
      await context.close();
      return context.sampleRate;
    )js")
                                          .get<double>());
    ASSERT_EQ(launch({"queue", shortFlac.string()}, music()), 0);
    ASSERT_TRUE(page.waitFor("/^\\d+:\\d\\d$/.test(window.labels.at(-1)?.label)", 60s));
    // exec of a later launch's "play" to the media element's "playing", by the page's clock.
    std::vector<double> delays;
    for (int i = 0; i < 7; ++i) {
      page.eval("document.querySelector('audio').pause();");
      spinUntil([] { return false; }, 500ms);
      const auto count = page.eval("return window.playingAt.length;").get<int>();
      const double start = nowMs();
      ASSERT_EQ(launch({"play", shortFlac.string()}, music()), 0);
      ASSERT_TRUE(page.waitFor("window.playingAt.length > " + std::to_string(count)));
      delays.push_back(page.eval("return window.playingAt.at(-1);").get<double>() - start);
    }
    std::printf("play-to-playing-ms %.1f\n", median(delays));

    // What playing costs the player's processes, with the window shown.
    spinUntil([] { return false; }, 1s);
    const auto family = familyOf(getpid());
    double before = cpuSeconds(family);
    spinUntil([] { return false; }, kListening);
    std::printf("playing-cpu-s %.3f\n", cpuSeconds(family) - before);
    // The same with the visualizer's canvas hidden, to tell what drawing costs.
    page.eval("document.querySelector('.visualizer').style.display = 'none';");
    before = cpuSeconds(family);
    spinUntil([] { return false; }, kListening);
    std::printf("playing-hidden-cpu-s %.3f\n", cpuSeconds(family) - before);
    page.eval("document.querySelector('.visualizer').style.display = '';");

    // And paused: the picture stands still, so nothing should be drawn. The host is this process,
    // whose waiting loop polls for the bench's sake, so only WebKit's processes are counted.
    ASSERT_EQ(launch({"pause"}, music()), 0);
    spinUntil([] { return false; }, 2s);
    std::vector<int> webkit;
    for (int pid : family) {
      if (pid != getpid()) webkit.push_back(pid);
    }
    before = cpuSeconds(webkit);
    spinUntil([] { return false; }, kListening);
    std::printf("paused-cpu-s %.3f\n", cpuSeconds(webkit) - before);
  });

  // The same for a bare WebKitGTK window showing a page that never changes.
  const auto probe =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "startup_probe";
  const GPid still = [&] {
    std::string program = probe.string(), mode = "still";
    char* argv[] = {program.data(), mode.data(), nullptr};
    GPid pid = 0;
    g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                  nullptr);
    return pid;
  }();
  ASSERT_GT(still, 0);
  spinUntil([] { return false; }, 4s);
  {
    const auto family = familyOf(still);
    const double before = cpuSeconds(family);
    spinUntil([] { return false; }, kListening);
    std::printf("still-window-cpu-s %.3f\n", cpuSeconds(family) - before);
  }
  ::kill(still, SIGTERM);
  waitForExit(still);
  const double before = childCpuSeconds();
  const auto seconds = std::to_string(std::chrono::seconds(kListening).count());
  std::system(("timeout -s INT " + seconds + " gst-launch-1.0 -q playbin uri='file://" +
               shortFlac.string() + "' >/dev/null 2>&1")
                  .c_str());
  std::printf("playbin-cpu-s %.3f\n", childCpuSeconds() - before);
}

}  // namespace
}  // namespace quorl::e2e
