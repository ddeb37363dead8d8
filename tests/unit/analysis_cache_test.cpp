/*
 * Checks a cache of audio analyses keyed by a file's identity, from storing an entry to its bytes
 * on disk. The usual path is that analysisOf and fileNumber make an entry, put stores it, find
 * reads it, and serialize followed by parse must give it back unchanged. Other tests pin the order
 * of dropping, the place a long track resumes from and the text sent to the page. Refusal is
 * tested on both sides, in put and in parse, so a new limit belongs in both lists.
 */
#include "lib/analysis_cache.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace quorl {
namespace {

// The peaks hold both ends of the accepted range, kPeakFloor and 1, so a check that shut out
// either end would fail. No resumeAt is set, which the tests on resuming rely on.
CachedAnalysis analysisOf(double duration, std::string title = "Song") {
  CachedAnalysis analysis{.duration = duration, .loudest = 0.75};
  analysis.peaks.fill(0.5);
  analysis.peaks.front() = kPeakFloor;
  analysis.peaks.back() = 1;
  analysis.tags = TrackTags{.title = std::move(title), .artist = "Band", .trackNumber = 3};
  analysis.cover = "/home/u/.cache/quorl/covers/ab.jpg";
  return analysis;
}

FileIdentity fileNumber(std::uint64_t inode) { return FileIdentity{7, inode, 1000, 42}; }

TEST(AnalysisCache, KeepsAnalysesByTheFileAsItIsAndReadsThemBackTheSame) {
  AnalysisCache cache;
  cache.put(fileNumber(1), analysisOf(61.5));
  auto bare = analysisOf(2, "Other");
  bare.tags = {};
  bare.cover.clear();
  cache.put(fileNumber(2), bare);
  EXPECT_EQ(cache.find(fileNumber(1)), analysisOf(61.5));
  EXPECT_FALSE(cache.find(FileIdentity{7, 1, 1001, 42})) << "a file grown since is another";
  EXPECT_FALSE(cache.find(FileIdentity{7, 1, 1000, 43})) << "a file written since is another";

  auto reread = AnalysisCache::parse(cache.serialize());
  ASSERT_TRUE(reread.ok()) << reread.error().message;
  EXPECT_EQ(reread.value().size(), 2u);
  EXPECT_EQ(reread.value().find(fileNumber(1)), analysisOf(61.5));
  EXPECT_EQ(reread.value().find(fileNumber(2)), bare);
}

TEST(AnalysisCache, DropsTheLeastRecentlyUsedPastItsLimitAndKeepsThatOrderOnDisk) {
  AnalysisCache sizing;
  sizing.put(fileNumber(0), analysisOf(1));
  // The limit is measured, not written as a number, so it follows a change in entry size. Entries
  // here are equally large because they differ in the inode alone.
  const auto oneEntry = sizing.bytes();
  AnalysisCache cache(3 * oneEntry);
  for (std::uint64_t i = 1; i <= 3; ++i) cache.put(fileNumber(i), analysisOf(1));
  ASSERT_TRUE(cache.find(fileNumber(1))) << "used now, so 2 is the least recent";
  // Order of use so far, oldest first: 2, 3, 1, as the find above moved 1 to the end. Adding 4
  // goes past three entries and drops 2, leaving 3, 1, 4.
  cache.put(fileNumber(4), analysisOf(1));
  EXPECT_FALSE(cache.find(fileNumber(2)));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_LE(cache.bytes(), 3 * oneEntry);

  // Read back, the order of use holds: 3 is now the least recent.
  auto reread = AnalysisCache::parse(cache.serialize(), 3 * oneEntry);
  ASSERT_TRUE(reread.ok());
  // parse was given the same limit, so a fifth file must push one out. With the order lost on
  // disk, 1 could go in place of 3.
  reread.value().put(fileNumber(5), analysisOf(1));
  EXPECT_FALSE(reread.value().find(fileNumber(3)));
  EXPECT_TRUE(reread.value().find(fileNumber(1)));
  EXPECT_TRUE(reread.value().find(fileNumber(4)));
}

TEST(AnalysisCache, AFileAnalysedAgainReplacesItsAnalysisAndStaysWhereItWasLeft) {
  AnalysisCache cache;
  cache.put(fileNumber(1), analysisOf(3600));
  ASSERT_TRUE(cache.leaveAt(fileNumber(1), 600));
  cache.put(fileNumber(1), analysisOf(3600, "Retagged"));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find(fileNumber(1))->tags.title, "Retagged");
  // The second analysis was put without a place of its own, so 600 can only have been taken over
  // from the entry it replaced.
  EXPECT_EQ(cache.find(fileNumber(1))->resumeAt, 600);
  EXPECT_EQ(analysisJson(*cache.find(fileNumber(1))),
            Json::parse(R"({"duration": 3600, "peaks": )" +
                        Json(cache.find(fileNumber(1))->peaks).dump() +
                        R"(, "tags": {"title": "Retagged", "artist": "Band", "trackNumber": 3},
                           "cover": "/home/u/.cache/quorl/covers/ab.jpg"})"));
}

TEST(AnalysisCache, BarsCrossToThePageAsTwoDigitsEach) {
  // The page reads the same example back (analysis.test.ts).
  Peaks peaks;
  peaks.fill(kPeakFloor);
  peaks[0] = 1;
  peaks[1] = 0.5;
  const auto text = barsText(peaks);
  ASSERT_EQ(text.size(), 2 * kPeakCount);
  // Peaks are scaled to 0..4095 and written as two base-64 digits, the high one first: 1 gives
  // 4095 = 63 * 64 + 63, 0.5 gives 2047.5, rounded to 2048 = 32 * 64 + 0, and the floor gives 164
  // = 2 * 64 + 36.
  EXPECT_EQ(text.substr(0, 6), "__gACk") << "4095, 2048, 164";
  EXPECT_EQ(text.find_first_not_of("ACk", 4), std::string::npos);
  const auto known = knownAnalysisJson(analysisOf(61.5));
  EXPECT_EQ(known["duration"], 61.5);
  EXPECT_EQ(known["bars"], barsText(analysisOf(61.5).peaks));
  EXPECT_EQ(known["cover"], "/home/u/.cache/quorl/covers/ab.jpg");
  EXPECT_FALSE(known.contains("peaks"));
}

TEST(AnalysisCache, RemembersWhereOnlyLongTracksWereLeftAndForgetsItAtTheirEnd) {
  struct Case {
    const char* what;
    double duration;
    double seconds;
    double kept;
  };
  // Both limits are tested on the value itself: a track of exactly kResumableDuration is
  // remembered, while a position exactly kResumeEndMargin before the end already counts as the
  // end. A forgotten place reads as 0.
  const Case cases[] = {
      {"a long track halfway", 3600, 1800, 1800},
      {"exactly twenty minutes", kResumableDuration, 60, 60},
      {"a song", kResumableDuration - 1, 60, 0},
      {"near the end, as at its end", 3600, 3600 - kResumeEndMargin, 0},
      {"past the end", 3600, 4000, 0},
      {"back at the start", 3600, 0, 0},
      {"a position that is no number", 3600, std::nan(""), 0},
      {"a negative position", 3600, -5, 0},
  };
  for (const auto& [what, duration, seconds, kept] : cases) {
    AnalysisCache cache;
    cache.put(fileNumber(1), analysisOf(duration));
    cache.leaveAt(fileNumber(1), seconds);
    EXPECT_EQ(cache.find(fileNumber(1))->resumeAt, kept) << what;
    auto reread = AnalysisCache::parse(cache.serialize());
    ASSERT_TRUE(reread.ok()) << what;
    EXPECT_EQ(reread.value().find(fileNumber(1))->resumeAt, kept) << what;
  }
  AnalysisCache cache;
  EXPECT_FALSE(cache.leaveAt(fileNumber(9), 100)) << "a file not analysed is not kept for it";
  EXPECT_EQ(cache.size(), 0u);
}

TEST(AnalysisCache, KeepsNothingItsReaderWouldRefuse) {
  // Changes one field of an analysis that is otherwise accepted, so a refusal can come only from
  // that field.
  const auto with = [](auto change) {
    auto analysis = analysisOf(100);
    change(analysis);
    return analysis;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Several values sit just past a limit: 101 seconds into a track of 100, one letter over
  // kTagTextLimit, and a cover path one over its limit because of the leading slash. The nan cases
  // are separate because comparisons such as nan < 0 and nan > 1 are both false, so a check that
  // refuses what is below or above a range would let them in.
  const CachedAnalysis refused[] = {
      with([](auto& a) { a.duration = -1; }),
      with([&](auto& a) { a.duration = nan; }),
      with([](auto& a) { a.duration = kCachedDurationLimit + 1; }),
      with([](auto& a) { a.peaks[5] = 0.01; }),
      with([](auto& a) { a.peaks[5] = 1.5; }),
      with([&](auto& a) { a.peaks[5] = nan; }),
      with([](auto& a) { a.resumeAt = 101; }),
      with([](auto& a) { a.loudest = -0.5; }),
      with([&](auto& a) { a.loudest = nan; }),
      with([](auto& a) { a.tags.title = std::string(kTagTextLimit + 1, 'x'); }),
      with([](auto& a) { a.tags.title = "line\nbreak"; }),
      with([](auto& a) { a.tags.artist = "\xff\xfe"; }),
      with([](auto& a) { a.tags.trackNumber = 0; }),
      with([](auto& a) { a.cover = "relative.jpg"; }),
      with([](auto& a) { a.cover = std::string("/a\0b", 4); }),
      with([](auto& a) { a.cover = "/" + std::string(kCachedCoverPathLimit, 'x'); }),
  };
  for (const auto& analysis : refused) {
    AnalysisCache cache;
    cache.put(fileNumber(1), analysis);
    EXPECT_EQ(cache.size(), 0u) << analysis.duration;
  }
}

// The bytes of a cache of one entry, for the hostile files below to be made from.
std::string oneEntryFile() {
  AnalysisCache cache;
  cache.put(fileNumber(1), analysisOf(100));
  return cache.serialize();
}

// The offset of the first peak in an entry: after the magic, the count, the identity, the length,
// the place to resume and the loudest sample.
constexpr std::size_t kFirstPeak = 8 + 4 + 32 + 3 * 8;

TEST(AnalysisCache, RefusesWholeAFileItDidNotWrite) {
  const auto good = oneEntryFile();
  ASSERT_TRUE(AnalysisCache::parse(good).ok());
  // Overwrites in place and keeps the length, so a case meets the check on its value and not one
  // on the size. Numbers are little-endian: 2 in the first of four bytes at offset 8 turns the
  // count from 1 to 2. kFirstPeak is 68, so the text's length is changed at 68 + 96 * 8 + 4 = 840.
  const auto changed = [&](std::size_t at, std::string bytes) {
    auto file = good;
    file.replace(at, bytes.size(), bytes);
    return file;
  };
  AnalysisCache twice;
  twice.put(fileNumber(1), analysisOf(1));
  twice.put(fileNumber(2), analysisOf(1));
  auto duplicated = twice.serialize();
  // The second entry's inode made the first's.
  const auto secondInode = 12 + (duplicated.size() - 12) / 2 + 8;
  duplicated[secondInode] = 1;

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"nothing", ""},
      {"another magic", changed(0, "QRLAC02\n")},
      {"the text of another file", "{\"prefs\": {}}"},
      {"cut short", good.substr(0, good.size() - 1)},
      {"bytes left over", good + "x"},
      {"a count past what the bytes hold", changed(8, std::string("\x02\x00\x00\x00", 4))},
      {"a count past every cap", changed(8, std::string("\xff\xff\xff\xff", 4))},
      {"a peak of 2", changed(kFirstPeak, std::string("\0\0\0\0\0\0\0\x40", 8))},
      {"a peak that is no number", changed(kFirstPeak, std::string("\0\0\0\0\0\0\xf8\x7f", 8))},
      {"a text longer than its cap", changed(kFirstPeak + 96 * 8 + 4, "\xff\xff")},
      {"the same file twice", duplicated},
  };
  for (const auto& [what, bytes] : cases) {
    EXPECT_FALSE(AnalysisCache::parse(bytes).ok()) << what;
  }
  EXPECT_FALSE(AnalysisCache::parse(good, 10).ok()) << "a file larger than the cache may be";
}

}  // namespace
}  // namespace quorl
