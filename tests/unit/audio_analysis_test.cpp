// The analysis service's limits on real files through the real GStreamer: a decoder that stops
// moving, one that runs out of time, and a file that decodes to more audio than allowed are each
// answered with an error, and the workers go on to serve what is queued after them.
#include "platform/gtk/analysis/audio_analysis.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../wav_file.h"
#include "platform/gtk/gst/background_threads.h"
#include "temp_dir.h"

namespace quorl::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Short tones at a low rate keep each decode quick.
std::string wavTone(double seconds) { return test_audio::wavTone(seconds, 8000); }

// A sound WAV followed by 20 GB of holes, which take no disk: GStreamer's parser looks for chunks
// after the audio before it prerolls, eight bytes at a time, and never gets through them. Holes
// right after the audio are refused before any decoder starts, so empty chunks come first.
fs::path sparseAfterAudio(const testing::TempDir& dir, const std::string& name) {
  const auto file = dir.file(name, test_audio::withEmptyChunks(wavTone(0.5)));
  fs::resize_file(file, 20ull * 1024 * 1024 * 1024);
  return file;
}

Result<FileDescriptor> openPath(const command::MediaSource& source) {
  FileDescriptor file(::open(source.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return Error{"cannot open " + source.path};
  return file;
}

// The answers to decodes of `files`, asked for in order, once all have come; an answer that never
// comes is left empty.
std::vector<std::optional<Result<Json>>> analyse(AnalysisLimits limits,
                                                 const std::vector<fs::path>& files) {
  AudioAnalysis analysis(openPath, limits);
  std::vector<std::optional<Result<Json>>> answers(files.size());
  std::size_t pending = files.size();
  for (std::size_t i = 0; i < files.size(); ++i) {
    command::DecodeAudioFile request;
    request.source.path = files[i].string();
    analysis.call(std::move(request), [&answers, &pending, i](Result<Json> result) {
      answers[i] = std::move(result);
      --pending;
    });
  }
  // A guard against a worker that never answers, not a measure of how soon they do.
  const auto giveUp = std::chrono::steady_clock::now() + 2min;
  while (pending > 0 && std::chrono::steady_clock::now() < giveUp) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return answers;
}

::testing::AssertionResult failedWith(const std::optional<Result<Json>>& answer,
                                      const std::string& words) {
  if (!answer) return ::testing::AssertionFailure() << "never answered";
  if (answer->ok()) return ::testing::AssertionFailure() << "answered " << answer->value().dump();
  if (answer->error().message.find(words) == std::string::npos) {
    return ::testing::AssertionFailure() << "failed with: " << answer->error().message;
  }
  return ::testing::AssertionSuccess();
}

TEST(AudioAnalysisLimits, EachLimitEndsItsDecodeWithAnError) {
  testing::TempDir dir;
  const auto tone = dir.file("tone.wav", wavTone(2));
  struct Case {
    const char* what;
    AnalysisLimits limits;
    fs::path file;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"a decoder that stops moving",
       {.stalled = 500ms},
       sparseAfterAudio(dir, "holes.wav"),
       "stopped moving"},
      {"a decode out of time", {.time = 0us}, tone, "takes too long"},
      {"more audio than allowed", {.audio = 1s}, tone, "more audio"},
  };
  for (const auto& c : cases) {
    const auto answers = analyse(c.limits, {c.file});
    EXPECT_TRUE(failedWith(answers[0], c.error)) << c.what;
  }
  // Within every limit, the same file is analysed.
  const auto answers = analyse({.audio = 3s}, {tone});
  ASSERT_TRUE(answers[0] && answers[0]->ok()) << (answers[0] ? answers[0]->error().message : "");
  EXPECT_EQ(answers[0]->value()["duration"], 2.0);
}

TEST(AudioAnalysisLimits, StuckDecodersDoNotKeepTheWorkersFromTheFilesQueuedAfterThem) {
  testing::TempDir dir;
  // As many stuck files as there are workers, then a good one.
  const auto answers =
      analyse({.stalled = 1s}, {sparseAfterAudio(dir, "a.wav"), sparseAfterAudio(dir, "b.wav"),
                                dir.file("tone.wav", wavTone(1))});
  EXPECT_TRUE(failedWith(answers[0], "stopped moving"));
  EXPECT_TRUE(failedWith(answers[1], "stopped moving"));
  ASSERT_TRUE(answers[2] && answers[2]->ok()) << (answers[2] ? answers[2]->error().message : "");
  EXPECT_EQ(answers[2]->value()["peaks"].size(), 96u);
}

// The nice value of each of this process's threads.
std::vector<int> threadNiceValues() {
  std::vector<int> values;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    const auto thread = static_cast<id_t>(std::stoul(task.path().filename().string()));
    values.push_back(getpriority(PRIO_PROCESS, thread));
  }
  return values;
}

bool anyThreadLowered() {
  const auto values = threadNiceValues();
  return std::count(values.begin(), values.end(), kBackgroundNice) > 0;
}

// A file whose parser keeps its streaming thread busy until the decode is given up on, so that
// thread can be seen. Its threads are lowered only when asked for in the background, and end
// with the decode: none is left lowered to be handed on to other work.
TEST(AudioAnalysisPriority, OnlyABackgroundDecodeRunsLoweredAndItsThreadsEndWithIt) {
  testing::TempDir dir;
  const auto holes = sparseAfterAudio(dir, "holes.wav");
  ASSERT_FALSE(anyThreadLowered());
  for (const bool background : {false, true}) {
    AudioAnalysis analysis(openPath, {.stalled = 1500ms});
    command::DecodeAudioFile request;
    request.source.path = holes.string();
    request.background = background;
    bool answered = false;
    bool lowered = false;
    analysis.call(std::move(request), [&answered](Result<Json>) { answered = true; });
    const auto giveUp = std::chrono::steady_clock::now() + 1min;
    while (!answered && std::chrono::steady_clock::now() < giveUp) {
      g_main_context_iteration(nullptr, FALSE);
      lowered = lowered || anyThreadLowered();
      g_usleep(1000);
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(lowered, background) << (background ? "in the background" : "for the current track");
  }
  const auto giveUp = std::chrono::steady_clock::now() + 20s;
  while (anyThreadLowered() && std::chrono::steady_clock::now() < giveUp) g_usleep(10'000);
  EXPECT_FALSE(anyThreadLowered());
}

// An answer nobody waits on yet lands after a frame due when it comes, so a click is drawn
// first; the current track's answer comes before.
TEST(AudioAnalysisPriority, OnlyABackgroundAnswerWaitsForAFrameDue) {
  testing::TempDir dir;
  const auto tone = dir.file("tone.wav", wavTone(0.5));
  for (const bool background : {false, true}) {
    AudioAnalysis analysis(openPath, {});
    command::DecodeAudioFile request;
    request.source.path = tone.string();
    request.background = background;
    std::vector<std::string> ran;
    analysis.call(std::move(request), [&ran](Result<Json>) { ran.emplace_back("answer"); });
    // The answer waits on the main loop, not yet run, before the frame comes due.
    const auto giveUp = std::chrono::steady_clock::now() + 1min;
    while (!g_main_context_pending(nullptr) && std::chrono::steady_clock::now() < giveUp) {
      g_usleep(1000);
    }
    // What GTK queues to lay out and draw a frame.
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE + 20,
        [](gpointer data) {
          static_cast<std::vector<std::string>*>(data)->emplace_back("frame");
          return G_SOURCE_REMOVE;
        },
        &ran, nullptr);
    while (ran.size() < 2) g_main_context_iteration(nullptr, TRUE);
    const std::vector<std::string> expected = background
                                                  ? std::vector<std::string>{"frame", "answer"}
                                                  : std::vector<std::string>{"answer", "frame"};
    EXPECT_EQ(ran, expected) << (background ? "in the background" : "for the current track");
  }
}

}  // namespace
}  // namespace quorl::gtk
