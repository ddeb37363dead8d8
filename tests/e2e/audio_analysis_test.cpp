// The host's analysis of a local file over the real bridge: real files of each common format made
// by GStreamer's own encoders, answered at their own rate or at one asked for with the peaks and
// duration the web view's decoder gives from the whole decoded buffer; refusals by the local-file
// scope and of malformed calls; and a player that closes without waiting for a long decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

namespace fs = std::filesystem;
using fixtures::home;
using fixtures::invoke;
using nlohmann::json;

json decodeOnHost(Page& page, const fs::path& file, std::optional<int> rate) {
  json args{{"path", file.string()}};
  if (rate) args["sampleRate"] = *rate;
  return invoke(page, "decode_audio_file", args.dump());
}

// The player's page has no Web Audio, which the reference below needs: it is turned on for the
// test, and the page loaded again with it.
void enableWebAudio(Page& page) {
  webkit_settings_set_enable_webaudio(webkit_web_view_get_settings(page.view()), TRUE);
  page.eval("window.beforeReload = true; location.reload();");
  ASSERT_TRUE(page.waitFor("!window.beforeReload && typeof OfflineAudioContext === 'function'"));
}

// The rule itself on the web view's own decoder: fetch the file's local-file URL, decode it whole
// in an audio context of the rate, and take the peaks from every decoded sample.
json decodeInPage(Page& page, const fs::path& file, int rate) {
  return page.eval("const path = " + json(file.string()).dump() +
                   ", rate = " + std::to_string(rate) + ";" + R"js(
    const response = await fetch(window.__QUORL_LOCAL_FILES__ + encodeURIComponent(path));
    if (!response.ok) throw new Error(`fetch answered ${response.status}`);
    const context = new OfflineAudioContext(1, 1, rate);
    const buffer = await context.decodeAudioData(await response.arrayBuffer());
    const frames = buffer.length;
    const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
    const size = Math.max(1, Math.floor(frames / 96));
    const values = [];
    for (let bar = 0; bar < 96; bar++) {
      const start = bar * size, end = Math.min(frames, start + size);
      let loudest = 0;
      for (let frame = start; frame < end; frame++) {
        let sum = 0;
        for (const samples of channels) if (!Number.isNaN(samples[frame])) sum += Math.abs(samples[frame]);
        loudest = Math.max(loudest, sum / channels.length);
      }
      values.push(loudest);
    }
    const scale = Math.max(0.001, ...values);
    return { frames, duration: buffer.duration, peaks: values.map((v) => Math.max(0.04, v / scale)) };
  )js");
}

// A stereo 16-bit WAV whose loudness moves: the left channel swells, the right fades, and both
// fall silent for a while, so the bars differ from one another and a misplaced frame shows.
std::string movingStereoWav(std::uint32_t frames, std::uint32_t rate) {
  std::string wav = fixtures::wavHeader(2, rate, frames * 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / frames;
    const double gap = t > 0.4 && t < 0.5 ? 0.0 : 1.0;
    const double left = gap * 0.9 * t * std::sin(2 * std::numbers::pi * 440 * i / rate);
    const double right = gap * 0.5 * (1 - t) * std::sin(2 * std::numbers::pi * 660 * i / rate);
    fixtures::putSample(wav, left);
    fixtures::putSample(wav, right);
  }
  return wav;
}

// A lossless file of `frames` at `rate` decoded at `to`: the ideal length, less what the
// resampler's filter loses at the end, up to two of the file's frames (the page's own decode
// ends on the same frame); never longer.
void expectLength(double got, std::uint32_t frames, std::uint32_t rate, int to,
                  const std::string& what) {
  const double ideal = static_cast<double>(frames) * to / rate;
  EXPECT_LE(got, ideal + 1) << what;
  EXPECT_GE(got, ideal - 1 - 2.0 * to / rate) << what;
}

void expectDrawable(const json& peaks, const std::string& what) {
  ASSERT_TRUE(peaks.is_array()) << what;
  ASSERT_EQ(peaks.size(), 96u) << what;
  double loudest = 0;
  for (const auto& peak : peaks) {
    ASSERT_TRUE(peak.is_number()) << what;
    EXPECT_GE(peak.get<double>(), 0.04) << what;
    EXPECT_LE(peak.get<double>(), 1.0) << what;
    loudest = std::max(loudest, peak.get<double>());
  }
  EXPECT_EQ(loudest, 1.0) << what;
}

TEST(AudioAnalysis, AnswersThePeaksAndDurationThePageWouldCompute) {
  const auto folder = home() / "Music" / "Analysis";
  constexpr std::uint32_t kToneRate = 22050;
  const auto toneSamples = static_cast<std::uint32_t>(0.75 * kToneRate);
  fixtures::writeFile(folder / "tone.wav", fixtures::wavTone(0.75, kToneRate));
  constexpr std::uint32_t kMovingRate = 44100, kMovingFrames = 66150;  // 1.5 s
  fixtures::writeFile(folder / "moving.wav", movingStereoWav(kMovingFrames, kMovingRate));
  fixtures::writeFile(folder / "silent.mp3", fixtures::silentMp3(2));
  const auto source = "location=" + (folder / "moving.wav").string();
  const auto encode = [&](const std::string& name, std::vector<std::string> encoder) {
    std::vector<std::string> words = {"filesrc", source, "!", "wavparse", "!", "audioconvert", "!"};
    words.insert(words.end(), encoder.begin(), encoder.end());
    for (const auto& word : {"!", "filesink"}) words.push_back(word);
    words.push_back("location=" + (folder / name).string());
    ASSERT_TRUE(fixtures::gstLaunch(words)) << name;
  };
  encode("moving.flac", {"flacenc"});
  encode("moving.ogg", {"vorbisenc", "!", "oggmux"});
  encode("moving.mp3", {"lamemp3enc"});
  encode("moving-vbr.mp3", {"lamemp3enc", "target=quality", "quality=0"});

  struct Case {
    const char* name;
    std::uint32_t frames;  // at the file's own rate
    std::uint32_t rate;
    // Lossy encoders add a delay before the first sample and pad after the last; how much of
    // that the decoder trims is up to the format, so only a rough length is known.
    bool lossy;
    bool silent = false;
  };
  const std::vector<Case> cases = {
      {"tone.wav", toneSamples, kToneRate, false},
      {"moving.wav", kMovingFrames, kMovingRate, false},
      {"moving.flac", kMovingFrames, kMovingRate, false},
      {"moving.ogg", kMovingFrames, kMovingRate, true},
      {"moving.mp3", kMovingFrames, kMovingRate, true},
      {"moving-vbr.mp3", kMovingFrames, kMovingRate, true},
      // 55 frames of 1152 samples at 32 kHz.
      {"silent.mp3", 55 * 1152, 32000, true, true},
  };

  runPlayer([&](Page& page) {
    enableWebAudio(page);
    for (const auto asked :
         {std::optional<int>(), std::optional<int>(44100), std::optional(48000)}) {
      for (const auto& c : cases) {
        const int rate = asked.value_or(static_cast<int>(c.rate));
        const auto what = std::string(c.name) + " at " + std::to_string(rate) + " Hz" +
                          (asked ? "" : ", its own rate");
        const auto host = decodeOnHost(page, folder / c.name, asked);
        ASSERT_EQ(host["ok"], true) << what << ": " << host.dump();
        const auto& answer = host["value"];
        ASSERT_TRUE(answer["duration"].is_number()) << what;
        const double frames = answer["duration"].get<double>() * rate;
        if (c.silent) {
          EXPECT_EQ(answer["peaks"], json(std::vector<double>(96, 0.04))) << what;
        } else {
          expectDrawable(answer["peaks"], what);
        }
        if (c.lossy) {
          EXPECT_NEAR(frames, static_cast<double>(c.frames) * rate / c.rate, 0.1 * rate) << what;
        } else {
          expectLength(frames, c.frames, c.rate, rate, what);
        }

        // The web view decodes through the same GStreamer, so the frames it gets are the same, and
        // so are the bars, lossy formats included.
        const auto inPage = decodeInPage(page, folder / c.name, rate);
        EXPECT_NEAR(frames, inPage["frames"].get<double>(), 1.0) << what;
        for (std::size_t i = 0; i < 96; ++i) {
          EXPECT_NEAR(answer["peaks"][i].get<double>(), inPage["peaks"][i].get<double>(), 5e-5)
              << what << ", bar " << i;
        }
      }
    }
  });
}

TEST(AudioAnalysis, RefusesFilesOutsideTheScopeOrUndecodableAndMalformedCalls) {
  const auto music = home() / "Music";
  const auto toneSamples = static_cast<std::uint32_t>(0.25 * 22050);
  fixtures::writeFile(music / "tone.wav", fixtures::wavTone(0.25, 22050));
  fixtures::writeFile(home() / ".private" / "tone.wav", fixtures::wavTone(0.25));
  fs::create_symlink("/etc/passwd", music / "passwd.wav");
  fs::create_directories(music / "folder.wav");
  std::mt19937 random(7);
  std::string noise(64 * 1024, '\0');
  for (auto& byte : noise) byte = static_cast<char>(random() & 0xff);
  fixtures::writeFile(music / "noise.mp3", noise);
  const auto call = [](const fs::path& path, const std::string& rate) {
    return "{path: " + json(path.string()).dump() + ", sampleRate: " + rate + "}";
  };
  const auto tone = music / "tone.wav";

  runPlayer([&](Page& page) {
    struct Case {
      const char* what;
      std::string args;
    };
    const std::vector<Case> refused = {
        {"a file outside the scope", call("/etc/passwd", "44100")},
        {"a file in a hidden folder", call(home() / ".private" / "tone.wav", "44100")},
        {"a link leading out of the scope", call(music / "passwd.wav", "44100")},
        {"a missing file", call(music / "missing.wav", "44100")},
        {"a folder", call(music / "folder.wav", "44100")},
        {"bytes that are no audio", call(music / "noise.mp3", "44100")},
        {"a relative path", call("Music/tone.wav", "44100")},
        {"a fractional rate", call(tone, "1.5")},
        {"a rate that is text", call(tone, "'x'")},
        {"a rate that is text of a number", call(tone, "'44100'")},
        {"a rate below 8000", call(tone, "7999")},
        {"a rate above 384000", call(tone, "384001")},
        {"no path", "{sampleRate: 44100}"},
        {"a path that is not text", "{path: 7, sampleRate: 44100}"},
        {"arguments not an object", "[" + json(tone.string()).dump() + ", 44100]"},
    };
    for (const auto& c : refused) {
      const auto got = invoke(page, "decode_audio_file", c.args);
      EXPECT_EQ(got["ok"], false) << c.what << ": " << got.dump();
      EXPECT_TRUE(got["error"].is_string() && !got["error"].get<std::string>().empty()) << c.what;
    }
    // Without a rate the file's own is taken; the ends of the range are accepted.
    const auto own = decodeOnHost(page, tone, std::nullopt);
    ASSERT_EQ(own["ok"], true) << own.dump();
    EXPECT_EQ(own["value"]["duration"], toneSamples / 22050.0);
    for (const int rate : {8000, 384000}) {
      const auto got = decodeOnHost(page, tone, rate);
      ASSERT_EQ(got["ok"], true) << rate << ": " << got.dump();
      expectLength(got["value"]["duration"].get<double>() * rate, toneSamples, 22050, rate,
                   std::to_string(rate));
    }
  });
}

// Whether a descriptor of this process, where the player's decoding workers run, has `file` open.
bool openInThisProcess(const fs::path& file) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    if (fs::read_symlink(entry.path(), error) == file) return true;
  }
  return false;
}

TEST(AudioAnalysis, ClosingThePlayerDoesNotWaitForALongDecode) {
  const auto file = home() / "Music" / "hour.mp3";
  fixtures::writeFile(file, fixtures::silentMp3(3600));
  std::chrono::steady_clock::time_point quitting;
  runPlayer([&](Page& page) {
    page.eval("window.settled = false; window.__QUORL_IPC__.invoke('decode_audio_file', {path: " +
              json(file.string()).dump() +
              ", sampleRate: 48000}).finally(() => { window.settled = true; });");
    // A worker is into the file once it reads it.
    ASSERT_TRUE(spinUntil([&] { return openInThisProcess(file); }, std::chrono::seconds(20)));
    ASSERT_EQ(page.eval("return window.settled;"), false) << "the decode was not long enough";
    quitting = std::chrono::steady_clock::now();
  });
  EXPECT_LT(std::chrono::steady_clock::now() - quitting, std::chrono::seconds(5));
}

// A mono 8 kHz PCM WAV of `frames` frames of silence whose header says `bits` per sample and
// `declared` bytes of audio.
std::string wavHeaderOf(std::uint16_t bits, std::uint32_t declared, std::uint32_t frames) {
  return fixtures::wavHeader(1, 8000, frames * 2, bits, declared) + std::string(frames * 2, '\0');
}

// `bytes`, then holes up to 20 GB: the file takes no disk, and reads as zeros at memory speed.
void writeSparse(const fs::path& file, const std::string& bytes) {
  fixtures::writeFile(file, bytes);
  fs::resize_file(file, 20ull * 1024 * 1024 * 1024);
}

// Files made to hold a decoder: each is answered with an error (a stuck decoder after the time it
// is given to move), and the workers, fewer than the files, still reach the good file queued last.
TEST(AudioAnalysis, HostileFilesAreAnsweredWithErrorsAndTheFileAfterThemIsAnalysed) {
  const auto folder = home() / "Music" / "Hostile";
  // The parser looks for chunks after the audio before it prerolls, through every hole.
  writeSparse(folder / "holes-after-audio-1.wav", fixtures::wavTone(0.5));
  writeSparse(folder / "holes-after-audio-2.wav", fixtures::wavTone(0.5));
  writeSparse(folder / "holes-for-chunks.wav", wavHeaderOf(16, 0, 0).substr(0, 36));
  fixtures::writeFile(folder / "longer-than-the-file.wav", wavHeaderOf(16, 0xffffff00, 8000));
  fixtures::writeFile(folder / "zero-bits.wav", wavHeaderOf(0, 16000, 8000));
  fixtures::writeFile(folder / "tone.wav", fixtures::wavTone(1));
  const std::vector<std::string> hostile = {"holes-after-audio-1.wav", "holes-after-audio-2.wav",
                                            "holes-for-chunks.wav", "longer-than-the-file.wav",
                                            "zero-bits.wav"};
  json paths = json::array();
  for (const auto& name : hostile) paths.push_back((folder / name).string());
  paths.push_back((folder / "tone.wav").string());

  runPlayer([&](Page& page) {
    const auto settled = page.eval("const paths = " + paths.dump() + R"js(;
      const calls = paths.map((path) => window.__QUORL_IPC__.invoke('decode_audio_file', {path}));
      return (await Promise.allSettled(calls)).map((outcome) =>
        outcome.status === 'fulfilled' ? {ok: true, value: outcome.value}
                                       : {ok: false, error: String(outcome.reason?.message)});
    )js");
    ASSERT_EQ(settled.size(), hostile.size() + 1) << settled.dump();
    for (std::size_t i = 0; i < hostile.size(); ++i) {
      EXPECT_EQ(settled[i]["ok"], false) << hostile[i] << ": " << settled[i].dump();
    }
    ASSERT_EQ(settled.back()["ok"], true) << settled.back().dump();
    expectDrawable(settled.back()["value"]["peaks"], "tone.wav");
  });
}

}  // namespace
}  // namespace quorl::e2e
