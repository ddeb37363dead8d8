// The files the benchmarks play and analyse, in the session's Music folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/e2e/fixtures.h"

namespace quorl::bench {

// Music-like content: a chord under pink noise whose loudness swells, so encoders and decoders
// work as hard as on a recording rather than on a pure tone.
inline void encodeTrack(const std::filesystem::path& file, int seconds,
                        const std::vector<std::string>& encoder) {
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
  ASSERT_TRUE(e2e::fixtures::gstLaunch(words)) << file;
}

// `file`, made as encodeTrack makes it. Made once and kept in QUORL_BENCH_TRACKS, where measure.sh
// names a folder of the build's, so that a run does not spend minutes encoding the same hours of
// music as the run before.
inline void makeTrack(const std::filesystem::path& file, int seconds,
                      const std::vector<std::string>& encoder) {
  namespace fs = std::filesystem;
  if (fs::exists(file)) return;
  const char* folder = std::getenv("QUORL_BENCH_TRACKS");
  if (!folder || !*folder) return encodeTrack(file, seconds, encoder);
  // Named by what it holds.
  std::string name = std::to_string(seconds) + "s";
  for (const auto& word : encoder) name += "-" + word;
  const auto kept = fs::path(folder) / (name + "-" + file.filename().string());
  if (!fs::exists(kept)) {
    fs::create_directories(folder);
    // Whole or not there: a run stopped while encoding leaves only the partial file.
    auto partial = kept;
    partial += ".partial";
    ASSERT_NO_FATAL_FAILURE(encodeTrack(partial, seconds, encoder));
    fs::rename(partial, kept);
  }
  std::error_code linked;
  fs::create_hard_link(kept, file, linked);
  if (linked) fs::copy_file(kept, file);
}

// Four minutes of music-like FLAC: what playing costs is measured on it.
inline std::filesystem::path fourMinuteFlac() {
  const auto file = e2e::fixtures::music() / "four.flac";
  makeTrack(file, 240, {"flacenc"});
  return file;
}

// Four minutes of a 440 Hz tone in WAV, which costs next to nothing to decode: what playing it
// costs is the player's own.
inline std::filesystem::path fourMinuteTone() {
  const auto file = e2e::fixtures::music() / "tone.wav";
  if (std::filesystem::exists(file)) return file;
  EXPECT_TRUE(e2e::fixtures::gstLaunch({"audiotestsrc", "wave=sine", "freq=440", "volume=0.3",
                                        "samplesperbuffer=1024",
                                        "num-buffers=" + std::to_string(240 * 44100L / 1024), "!",
                                        "audio/x-raw,rate=44100,channels=2", "!", "wavenc", "!",
                                        "filesink", "location=" + file.string()}))
      << file;
  return file;
}

}  // namespace quorl::bench
