#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lib/measured_audio.h"
#include "lib/peaks.h"
#include "lib/result.h"
#include "lib/track_tags.h"

namespace quorl {

// What the cache of analyses may take on disk and in memory: tens of thousands of tracks.
inline constexpr std::size_t kAnalysisCacheByteLimit = 32 * 1024 * 1024;
// The most entries a cache file may hold; each takes nearly a kilobyte, so a file of more is not
// one this player wrote.
inline constexpr std::size_t kAnalysisCacheEntryLimit = 64 * 1024;
// The loudest sample taken: far past full scale, yet a number the leveller can work with.
inline constexpr double kCachedLoudestLimit = 1e6;
// The longest cover path kept: the longest path Linux takes.
inline constexpr std::size_t kCachedCoverPathLimit = 4096;
// The most audio a track holds, as the analysis decodes it.
inline constexpr double kCachedDurationLimit = 24 * 60 * 60;
// Tracks at least this long (audiobooks, podcasts, mixes) are resumed where they were left.
inline constexpr double kResumableDuration = 20 * 60;
// A position this close to a resumable track's end counts as played to its end.
inline constexpr double kResumeEndMargin = 10;

// One file's analysis as it is kept between runs, with where a long track was left.
struct CachedAnalysis {
  double duration = 0;
  Peaks peaks{};
  TrackTags tags;
  // The path of its cover among the kept covers; empty when it has none.
  std::string cover;
  // Seconds into the track where it was left; 0 to start from its beginning.
  double resumeAt = 0;
  // Its loudest sample, 0 to 1 (above for floats past full scale), which playback's leveller is
  // bounded by.
  double loudest = 0;

  friend bool operator==(const CachedAnalysis&, const CachedAnalysis&) = default;
};

// Whether `analysis` is one the cache may hold: a length a track can have, bars within their
// floor and 1, tags as tagText leaves them, a cover that is an absolute path, a place inside the
// track. The reader takes nothing else, so what it hands the page was once checked here.
bool isCacheable(const CachedAnalysis& analysis);

// The analysis as decode_audio_file answers it: {duration, peaks, tags, cover?}.
Json analysisJson(const CachedAnalysis& analysis);

// The bars as text, two base64url digits (RFC 4648) each: 12 bits of their range, far finer than
// any bar is drawn, and a few hundred bytes a track where their numbers would take a few
// thousand, so the analyses of a whole queue cross to the page at once.
std::string barsText(const Peaks& peaks);

// The analysis as known_analyses answers it: {duration, bars (barsText), tags, cover?}.
Json knownAnalysisJson(const CachedAnalysis& analysis);

// The analyses of files by their identity (a file written since is another file), bounded in
// bytes: past the limit the least recently used go. Not thread-safe: its owner locks it.
class AnalysisCache {
 public:
  explicit AnalysisCache(std::size_t byteLimit = kAnalysisCacheByteLimit);
  // The index points into the list, which a move carries along and a copy would not.
  AnalysisCache(AnalysisCache&&) = default;
  AnalysisCache& operator=(AnalysisCache&&) = default;
  AnalysisCache(const AnalysisCache&) = delete;
  AnalysisCache& operator=(const AnalysisCache&) = delete;

  // The file's analysis, now the most recently used; nothing when it is not kept.
  std::optional<CachedAnalysis> find(const FileIdentity& file);
  // Keeps `analysis` for the file as the most recently used (replacing what was kept, whose place
  // to resume it takes over when it has none of its own), then drops the least recently used past
  // the limit. One that is not cacheable is not kept.
  void put(const FileIdentity& file, CachedAnalysis analysis);
  // Where a resumable track was left: 0 when it is near its end. Tracks shorter than
  // kResumableDuration and files not kept are left alone. Whether anything changed.
  bool leaveAt(const FileIdentity& file, double seconds);

  std::size_t size() const { return entries_.size(); }
  std::size_t bytes() const { return bytes_; }
  // Whether anything changed since the last serialize().
  bool changed() const { return changed_; }

  // The file's bytes, least recently used first, so that reading them back keeps the order.
  std::string serialize();
  // A cache file read back, or an error when it is not one this player wrote whole: a wrong
  // header, a count or a field past its cap, an analysis that is not cacheable, a file twice,
  // bytes left over. Such a file is never half believed.
  static Result<AnalysisCache> parse(std::string_view bytes,
                                     std::size_t byteLimit = kAnalysisCacheByteLimit);

 private:
  struct Entry {
    FileIdentity file;
    CachedAnalysis analysis;
  };
  using Entries = std::list<Entry>;
  void trim();

  std::size_t byteLimit_;
  std::size_t bytes_ = 0;
  bool changed_ = false;
  // Least recently used first.
  Entries entries_;
  std::map<FileIdentity, Entries::iterator> index_;
};

// The most a cache file of `byteLimit` may take on disk: its entries and its header.
std::size_t analysisCacheFileLimit(std::size_t byteLimit = kAnalysisCacheByteLimit);

}  // namespace quorl
