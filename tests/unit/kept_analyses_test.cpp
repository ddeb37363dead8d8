// The analyses kept between runs, through the real analysis and the real GStreamer: a file
// analysed once is answered again without a decode, in this run and the next; a file written
// since is decoded again; a cache file that is not one this player wrote is ignored and replaced.
#include "platform/gtk/analysis/kept_analyses.h"

#include <fcntl.h>
#include <glib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../wav_file.h"
#include "lib/analysis_cache.h"
#include "platform/gtk/analysis/audio_analysis.h"
#include "platform/gtk/app/testing.h"
#include "temp_dir.h"

namespace quorl::gtk {
namespace {

namespace fs = std::filesystem;
using TempDir = quorl::testing::TempDir;
using namespace std::chrono_literals;

// Stands in for the player's opener and allows any path; a file that cannot be opened becomes an
// error, not an invalid descriptor.
Result<FileDescriptor> openPath(const command::MediaSource& source) {
  FileDescriptor file(::open(source.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return Error{"cannot open " + source.path};
  return file;
}

// Answers that a cover is still there whatever the path, so a cover never causes a second decode
// in the tests that use it.
const auto noCovers = [](const std::string&) { return true; };

// The analysis's answer for `file`, once it has come.
Json analysed(AudioAnalysis& analysis, const fs::path& file) {
  std::optional<Result<Json>> answer;
  command::DecodeAudioFile request;
  request.source.path = file.string();
  // The answer comes later, through the main context turned below, and is stored in the local
  // variable the callback refers to.
  analysis.call(std::move(request), [&](Result<Json> result) { answer = std::move(result); });
  // A guard against a worker that never answers, not a measure of how soon it does.
  const auto giveUp = std::chrono::steady_clock::now() + 2min;
  while (!answer && std::chrono::steady_clock::now() < giveUp) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  // A timeout or an error becomes a JSON string, so the caller's comparison fails with readable
  // text instead of the test hanging or throwing here.
  if (!answer) return "never answered";
  return answer->ok() ? answer->value() : Json(answer->error().message);
}

TEST(KeptAnalyses, AFileAnalysedOnceIsNotDecodedAgainUntilItChanges) {
  TempDir dir;
  const auto song = dir.file("song.wav", test_audio::wavTone(0.5, 8000));
  const auto cache = dir / "cache" / "analyses";
  Json first;
  {
    // Declared before the analysis, which holds a pointer to it: locals are destroyed in reverse
    // order, so the cache outlives its user.
    KeptAnalyses kept(cache, noCovers);
    AudioAnalysis analysis(openPath, {}, {}, {}, &kept);
    // The tests compare differences in this counter, as earlier tests in the same process may have
    // raised it already.
    const auto before = gtk::testing::filesDecoded();
    first = analysed(analysis, song);
    ASSERT_TRUE(first.contains("peaks")) << first.dump();
    EXPECT_EQ(analysed(analysis, song), first);
    EXPECT_EQ(gtk::testing::filesDecoded(), before + 1);
  }
  // The block above has ended and destroyed the cache object, and by then the file must be on
  // disk.
  ASSERT_TRUE(fs::exists(cache)) << "written at the end";
  EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The next run finds it; the same file grown is another file.
  KeptAnalyses kept(cache, noCovers);
  // New objects with empty memory, so an answer without a decode can come only from the file the
  // first run left.
  AudioAnalysis analysis(openPath, {}, {}, {}, &kept);
  const auto before = gtk::testing::filesDecoded();
  EXPECT_EQ(analysed(analysis, song), first);
  EXPECT_EQ(gtk::testing::filesDecoded(), before);
  // The same path now holds a tone twice as long. The size changes along with the contents, so the
  // change can be noticed even if the two writes carry the same time.
  dir.file("song.wav", test_audio::wavTone(1, 8000));
  const auto again = analysed(analysis, song);
  EXPECT_EQ(gtk::testing::filesDecoded(), before + 1);
  EXPECT_NEAR(again.value("duration", 0.0), 1, 0.01);
}

TEST(KeptAnalyses, AnAnalysisWhoseCoverHasGoneIsDecodedAgain) {
  TempDir dir;
  const auto song = dir.file("song.wav", test_audio::wavTone(0.5, 8000));
  const auto cover = dir.file("covers/kept.jpg", "picture");
  // Read by the cache's check on each call, so the test can make the cover "go" without deleting
  // the file.
  bool coverKept = true;
  KeptAnalyses kept(dir / "analyses", [&](const std::string&) { return coverKept; });
  AudioAnalysis analysis(
      openPath, {}, [&](const StreamTags&, const command::MediaSource&) { return cover.string(); },
      {}, &kept);
  const auto before = gtk::testing::filesDecoded();
  EXPECT_EQ(analysed(analysis, song).value("cover", ""), cover.string());
  EXPECT_EQ(analysed(analysis, song).value("cover", ""), cover.string());
  EXPECT_EQ(gtk::testing::filesDecoded(), before + 1);
  coverKept = false;
  // The audio file is unchanged, and the kept analysis is passed over just because its cover is
  // reported gone: the second decode in all.
  analysed(analysis, song);
  EXPECT_EQ(gtk::testing::filesDecoded(), before + 2);
}

TEST(KeptAnalyses, ACacheFileItDidNotWriteIsIgnoredAndReplaced) {
  const auto entry = [] {
    CachedAnalysis analysis{.duration = 3};
    analysis.peaks.fill(0.5);
    return analysis;
  }();
  const FileIdentity file{1, 2, 3, 4};
  AnalysisCache large;
  // The second number differs each time, so the 40 entries do not replace one another, and
  // together they are larger than the 10 KiB cap used below.
  for (std::uint64_t i = 0; i < 40; ++i) large.put(FileIdentity{1, i, 3, 4}, entry);
  const auto tooLarge = large.serialize();

  struct Case {
    const char* what;
    std::function<void(const TempDir&, const fs::path&)> make;
  };
  const Case cases[] = {
      {"garbage", [](auto&, const fs::path& at) { std::ofstream(at) << "not a cache"; }},
      {"a cache larger than its cap",
       [&](auto&, const fs::path& at) { std::ofstream(at, std::ios::binary) << tooLarge; }},
      {"a link to another file",
       [](const TempDir& dir, const fs::path& at) {
         AnalysisCache other;
         CachedAnalysis planted{.duration = 3};
         // The planted analysis has the same identity as the file looked up later, so following
         // the link would produce a hit and fail the check.
         planted.peaks.fill(0.5);
         other.put(FileIdentity{1, 2, 3, 4}, planted);
         dir.file("elsewhere", other.serialize());
         fs::create_symlink(dir / "elsewhere", at);
       }},
      {"a folder", [](auto&, const fs::path& at) { fs::create_directories(at / "x"); }},
  };
  for (const auto& [what, make] : cases) {
    TempDir dir;
    const auto at = dir / "analyses";
    make(dir, at);
    {
      // The constructor must cope with whatever lies at the path: find has to miss, and put must
      // still work so that the end of the block can write the new cache.
      KeptAnalyses kept(at, noCovers, 10 * 1024, 0ms);
      EXPECT_FALSE(kept.find(file)) << what;
      kept.put(file, entry);
    }
    // A folder cannot be replaced by a file, so that case ends here. symlink_status looks at the
    // path itself and not at what a link leads to.
    if (fs::is_directory(fs::symlink_status(at))) continue;
    // Replaced by a cache that holds what this run kept, and only that.
    std::ifstream in(at, std::ios::binary);
    auto reread = AnalysisCache::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(reread.ok()) << what;
    // One entry shows that nothing was carried over from the earlier content, such as the 40
    // entries of the oversized cache.
    EXPECT_EQ(reread.value().size(), 1u) << what;
    EXPECT_EQ(reread.value().find(file), entry) << what;
  }
}

}  // namespace
}  // namespace quorl::gtk
