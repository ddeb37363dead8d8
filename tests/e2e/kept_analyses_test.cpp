// The analyses kept between runs: a second start shows the kept queue's lengths without decoding
// a file; a file written since is analysed again; a cache file that is not one this player wrote
// is ignored and replaced. Long tracks go on where they were left, and from the start once played
// to their end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../wav_file.h"
#include "fixtures.h"
#include "platform/gtk/app/testing.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::later;
using fixtures::music;
using fixtures::player;
using fixtures::waitUntil;
using fixtures::writeTone;
using gtk::testing::filesDecoded;
using nlohmann::json;

fs::path keptAnalysesFile() {
  return fs::path(g_get_user_cache_dir()) / "app.quorl.player" / "analyses";
}

// Every entry of the queue shows these lengths.
std::string lengthsShown(const json& lengths) {
  return "JSON.stringify(window.player().statuses) === " + json(lengths.dump()).dump();
}

TEST(KeptAnalyses, ASecondStartShowsEveryLengthWithoutDecodingAndAFileWrittenSinceIsDecoded) {
  writeTone("a.wav", 3);
  writeTone("b.wav", 4);
  writeTone("c.wav", 5);
  runPlayer([](Page& page) {
    later({"queue", "a.wav", "b.wav", "c.wav"});
    ASSERT_TRUE(waitUntil(page, lengthsShown({"0:03", "0:04", "0:05"})));
  });
  ASSERT_TRUE(fs::is_regular_file(keptAnalysesFile())) << "kept by the end of the run";

  // The kept queue comes back with every length, the current entry's too (its bars come with
  // it), none decoded.
  auto before = filesDecoded();
  runPlayer([&](Page& page) {
    ASSERT_TRUE(waitUntil(page, lengthsShown({"0:03", "0:04", "0:05"})));
    EXPECT_EQ(filesDecoded(), before);
  });

  // A file written since is another file: it alone is decoded.
  writeTone("b.wav", 6);
  before = filesDecoded();
  runPlayer([&](Page& page) {
    ASSERT_TRUE(waitUntil(page, lengthsShown({"0:03", "0:06", "0:05"})));
    EXPECT_EQ(filesDecoded(), before + 1);
  });
}

TEST(KeptAnalyses, ACacheFileThePlayerDidNotWriteIsIgnoredAndReplaced) {
  writeTone("a.wav", 3);
  struct Case {
    const char* what;
    void (*make)(const fs::path& file);
  };
  const Case cases[] = {
      {"text of another program",
       [](const fs::path& file) { fixtures::writeFile(file, "{\"entries\": []}"); }},
      {"a header promising more entries than any cache holds",
       [](const fs::path& file) {
         fixtures::writeFile(file, std::string("QRLAC01\n\xff\xff\xff\x7f", 12));
       }},
      {"a file of 4 GB",
       [](const fs::path& file) { fixtures::writeSparseFile(file, "QRLAC01\n", 4ull << 30); }},
      {"a link to an endless device",
       [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    std::error_code ignored;
    fs::remove(keptAnalysesFile(), ignored);
    fs::remove(fixtures::keptQueueFile(), ignored);
    fs::create_directories(keptAnalysesFile().parent_path());
    make(keptAnalysesFile());
    const auto before = filesDecoded();
    runPlayer([](Page& page) {
      later({"queue", "a.wav"});
      ASSERT_TRUE(waitUntil(page, lengthsShown({"0:03"})));
    });
    EXPECT_EQ(filesDecoded(), before + 1);
    // Replaced by a cache of what this run analysed.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(keptAnalysesFile())));
    EXPECT_LT(fs::file_size(keptAnalysesFile()), 4096u);
    EXPECT_TRUE(fixtures::readFile(keptAnalysesFile()).starts_with("QRLAC01\n"));
  }
}

// Twenty-one minutes of silence at a low rate, its audio all holes: long, yet cheap to write and
// quick to decode.
void writeLongSilence(const std::string& name) {
  constexpr std::uint32_t kRate = 8000;
  constexpr std::uint32_t kAudioBytes = 21 * 60 * kRate * 2;
  fixtures::writeSparseFile(music() / name, test_audio::wavHeader(1, kRate, kAudioBytes),
                            44 + kAudioBytes);
}

TEST(LongTracks, GoOnAFewSecondsBeforeWhereTheyWereLeftAndFromTheStartOncePlayedToTheEnd) {
  writeLongSilence("book.wav");
  writeTone("b.wav", 30);
  const auto book = (music() / "book.wav").string();
  const auto recalled = [&](Page& page) {
    return fixtures::invoke(page, "position|recall", json{{"path", book}}.dump())
        .value("value", -1.0);
  };
  runPlayer([&](Page& page) {
    later({"play", "book.wav"});
    ASSERT_TRUE(fixtures::playing(page, "book.wav"));
    later({"queue", "b.wav"});
    later({"seek", "600"});
    ASSERT_TRUE(waitUntil(page, "window.player().time >= 600 && await window.advancing()"));
    later({"pause"});
    ASSERT_TRUE(waitUntil(page, "window.player().paused"));
    const double left = player(page)["time"];
    ASSERT_TRUE(spinUntil([&] { return recalled(page) == left; }, 10s)) << recalled(page);

    // Another track, then the book again: it goes on five seconds before where it was left.
    later({"play", "b.wav"});
    ASSERT_TRUE(fixtures::playing(page, "b.wav"));
    later({"play", "book.wav"});
    ASSERT_TRUE(
        waitUntil(page, "window.player().current === 'book.wav' && window.player().time >= " +
                            std::to_string(left - 5.5) + " && window.player().time < " +
                            std::to_string(left - 1) + " && await window.advancing()"));

    // Played to its end, it starts from its beginning the next time.
    later({"seek", "1255"});
    ASSERT_TRUE(fixtures::playing(page, "b.wav"));
    ASSERT_TRUE(spinUntil([&] { return recalled(page) == 0; }, 10s)) << recalled(page);
    later({"play", "book.wav"});
    ASSERT_TRUE(fixtures::playing(page, "book.wav"));
    EXPECT_LT(player(page)["time"].get<double>(), 10);
  });
}

}  // namespace
}  // namespace quorl::e2e
