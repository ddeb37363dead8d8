// Analysing in the running player: how long a track takes from "scan" to its duration in the queue,
// and how much memory that adds to the player's processes, against decoding the same file into
// nothing. Prints "key value" lines for measure.sh, which sets them against its references.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/e2e/fixtures.h"
#include "../tests/e2e/player_harness.h"
#include "fresh_player.h"
#include "tracks.h"
#include "usage.h"

namespace quorl::bench {
namespace {

using namespace std::chrono_literals;
using e2e::fixtures::music;

double nowMs() { return static_cast<double>(g_get_real_time()) / 1000.0; }

// Each change of the current track's status label, by the page's clock.
void installStatusClock(e2e::Page& page) {
  page.eval(R"js(
    window.labels = [];
    new MutationObserver(() => {
      const label = document.querySelector(".queueItem.active .queueStatus")?.textContent;
      if (label && label !== window.labels.at(-1)?.label) {
        window.labels.push({ label, at: performance.now() });
      }
    }).observe(document.querySelector(".queueList"),
               { subtree: true, childList: true, characterData: true });
  )js");
}

// Queues the file as the first, and so current, track of a fresh player and times its analysis
// from "scan" to its duration by the page's clock, sampling the processes' memory meanwhile.
void analyse(const std::string& key, const std::filesystem::path& file) {
  runFreshPlayer([&](e2e::Page& page) {
    installStatusClock(page);
    settle();
    const auto before = byProcess(getpid(), pssMb);
    auto peak = before;
    ASSERT_EQ(e2e::launch({"queue", file.string()}, music()), 0);
    const bool done = e2e::spinUntil(
        [&] {
          for (const auto& [name, mb] : byProcess(getpid(), pssMb))
            peak[name] = std::max(peak[name], mb);
          rest(50ms);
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
    ASSERT_TRUE(e2e::fixtures::gstLaunch(
        {"filesrc", "location=" + file.string(), "!", "decodebin", "!", "fakesink"}));
    times.push_back(nowMs() - start);
  }
  std::printf("%s-floor-ms %.1f\n", key.c_str(), *std::min_element(times.begin(), times.end()));
}

TEST(Bench, Analysis) {
  const auto hourFlac = music() / "hour.flac";
  const auto hourMp3 = music() / "hour.mp3";
  makeTrack(hourFlac, 3600, {"flacenc"});
  makeTrack(hourMp3, 3600, {"lamemp3enc", "target=bitrate", "bitrate=192"});
  const auto shortFlac = fourMinuteFlac();
  decodeFloor("hour-flac", hourFlac);
  decodeFloor("hour-mp3", hourMp3);
  decodeFloor("four-flac", shortFlac);
  analyse("hour-flac", hourFlac);
  analyse("hour-mp3", hourMp3);
  analyse("four-flac", shortFlac);
}

}  // namespace
}  // namespace quorl::bench
