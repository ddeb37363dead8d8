/*
 * Keeps audio analyses in memory in order of use, turns them into bytes and back, and shapes them
 * as JSON for the page. A list holds the entries and a map leads from a file's identity to its
 * place in that list; the two change together, along with a running total of the bytes the entries
 * take once written. put() and parse() both pass an analysis through isCacheable() before it is
 * held, so serialize() writes its fields unchecked. serialize() and readEntry() must agree on the
 * order and width of every field.
 */
#include "lib/analysis_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "lib/bridge_commands.h"
#include "lib/page_values.h"

namespace quorl {
namespace {

// A version in the magic: a file of another layout is simply not one this reader takes.
constexpr std::string_view kMagic = "QRLAC01\n";
constexpr std::size_t kHeaderBytes = kMagic.size() + 4;
// Identity, length, place to resume, loudest sample, bars, track number, then the four texts'
// lengths.
constexpr std::size_t kFixedEntryBytes = 4 * 8 + 3 * 8 + kPeakCount * 8 + 4 + 4 * 2;

std::size_t textBytes(const std::optional<std::string>& text) { return text ? text->size() : 0; }

// What serialize() writes for this entry, to the byte, so a field added to the format must be
// counted here too. Take it while the strings are still in place: after a move they may be empty.
std::size_t entryBytes(const CachedAnalysis& analysis) {
  return kFixedEntryBytes + textBytes(analysis.tags.title) + textBytes(analysis.tags.artist) +
         textBytes(analysis.tags.album) + analysis.cover.size();
}

bool isTagText(const std::optional<std::string>& text) {
  return !text || (text->size() <= kTagTextLimit && tagText(*text) == text);
}

bool isCoverPath(std::string_view path) {
  return path.empty() || (path.size() <= kCachedCoverPathLimit && path.starts_with('/') &&
                          path.find('\0') == std::string_view::npos);
}

// Written little-endian whatever the machine, so a cache moved between machines is read the
// same or refused whole.
class Writer {
 public:
  // Lowest byte first: 0x0102 in two bytes goes out as 02 01. Bits above the given width are
  // dropped silently, so callers keep their values within it.
  void number(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  }
  void real(double value) { number(std::bit_cast<std::uint64_t>(value), 8); }
  // The length takes two bytes, so it can tell at most 65535; the cap on cover paths, 4096, stays
  // well under that.
  void text(std::string_view text) {
    number(text.size(), 2);
    out_.append(text);
  }
  void raw(std::string_view bytes) { out_.append(bytes); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  std::optional<std::uint64_t> number(int bytes) {
    if (rest_.size() < static_cast<std::size_t>(bytes)) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      // Through unsigned char first: where char is signed, a byte such as 0x80 would otherwise
      // widen to a negative number and set all the higher bits.
      value |= std::uint64_t(static_cast<unsigned char>(rest_[i])) << (8 * i);
    }
    rest_.remove_prefix(bytes);
    return value;
  }
  std::optional<double> real() {
    const auto bits = number(8);
    if (!bits) return std::nullopt;
    return std::bit_cast<double>(*bits);
  }
  // Text of at most `limit` bytes.
  std::optional<std::string> text(std::size_t limit) {
    const auto size = number(2);
    if (!size || *size > limit || *size > rest_.size()) return std::nullopt;
    std::string text(rest_.substr(0, *size));
    rest_.remove_prefix(*size);
    return text;
  }
  bool skip(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// An absent tag is written as an empty text, so an empty one read back becomes absent again.
std::optional<std::string> presentText(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::pair<FileIdentity, CachedAnalysis>> readEntry(Reader& in) {
  const auto device = in.number(8);
  const auto inode = in.number(8);
  const auto size = in.number(8);
  const auto modified = in.number(8);
  const auto duration = in.real();
  const auto resumeAt = in.real();
  const auto loudest = in.real();
  if (!device || !inode || !size || !modified || !duration || !resumeAt || !loudest) {
    return std::nullopt;
  }
  CachedAnalysis analysis{.duration = *duration, .resumeAt = *resumeAt, .loudest = *loudest};
  for (auto& peak : analysis.peaks) {
    const auto read = in.real();
    if (!read) return std::nullopt;
    peak = *read;
  }
  // A read that fails may leave the later ones starting at the wrong place; the one check after
  // them all refuses the entry either way.
  const auto trackNumber = in.number(4);
  auto title = in.text(kTagTextLimit);
  auto artist = in.text(kTagTextLimit);
  auto album = in.text(kTagTextLimit);
  auto cover = in.text(kCachedCoverPathLimit);
  if (!trackNumber || !title || !artist || !album || !cover) return std::nullopt;
  // Values from 2^31 up turn negative here and are refused; 0 is how serialize() writes a track
  // without a number.
  const auto number = static_cast<std::int32_t>(*trackNumber);
  if (number < 0) return std::nullopt;
  if (number > 0) analysis.tags.trackNumber = number;
  analysis.tags.title = presentText(std::move(*title));
  analysis.tags.artist = presentText(std::move(*artist));
  analysis.tags.album = presentText(std::move(*album));
  analysis.cover = std::move(*cover);
  if (!isCacheable(analysis)) return std::nullopt;
  const FileIdentity file{*device, *inode, static_cast<std::int64_t>(*size),
                          static_cast<std::int64_t>(*modified)};
  return std::pair{file, std::move(analysis)};
}

}  // namespace

bool isCacheable(const CachedAnalysis& analysis) {
  const auto isPeak = [](double peak) { return peak >= kPeakFloor && peak <= 1; };
  // Written so that NaN fails every test.
  return analysis.duration >= 0 && analysis.duration <= kCachedDurationLimit &&
         analysis.resumeAt >= 0 && analysis.resumeAt <= analysis.duration &&
         analysis.loudest >= 0 && analysis.loudest <= kCachedLoudestLimit &&
         std::all_of(analysis.peaks.begin(), analysis.peaks.end(), isPeak) &&
         isTagText(analysis.tags.title) && isTagText(analysis.tags.artist) &&
         isTagText(analysis.tags.album) &&
         (!analysis.tags.trackNumber || *analysis.tags.trackNumber > 0) &&
         isCoverPath(analysis.cover);
}

Json analysisJson(const CachedAnalysis& analysis) {
  command::DecodedAudio answer{.duration = analysis.duration,
                               .peaks = {analysis.peaks.begin(), analysis.peaks.end()},
                               .tags = analysis.tags};
  if (!analysis.cover.empty()) answer.cover = analysis.cover;
  return toPageJson(answer);
}

// Each bar becomes a level from 0 to 4095, split into its upper and lower six bits. 0.5 gives
// 2047.5, rounded to 2048, which is 32 and 0, or "gA"; 1 gives 63 and 63, or "__".
std::string barsText(const Peaks& peaks) {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  constexpr double kLevels = 4095;
  std::string text;
  text.reserve(2 * peaks.size());
  for (const double peak : peaks) {
    const auto level = static_cast<unsigned>(std::lround(std::clamp(peak, 0.0, 1.0) * kLevels));
    text.push_back(kDigits[level >> 6]);
    text.push_back(kDigits[level & 63]);
  }
  return text;
}

Json knownAnalysisJson(const CachedAnalysis& analysis) {
  Json answer{{"duration", analysis.duration},
              {"bars", barsText(analysis.peaks)},
              {"tags", toPageJson(analysis.tags)}};
  if (!analysis.cover.empty()) answer["cover"] = analysis.cover;
  return answer;
}

std::size_t analysisCacheFileLimit(std::size_t byteLimit) { return kHeaderBytes + byteLimit; }

AnalysisCache::AnalysisCache(std::size_t byteLimit) : byteLimit_(byteLimit) {}

std::optional<CachedAnalysis> AnalysisCache::find(const FileIdentity& file) {
  const auto found = index_.find(file);
  if (found == index_.end()) return std::nullopt;
  // Moved to the most recent end; the order on disk follows at the next save.
  if (std::next(found->second) != entries_.end()) {
    // Splicing relinks the node without copying it, so the iterator in index_ stays valid. An
    // entry already at the end is skipped, so looking up the same file again does not mark the
    // cache changed.
    entries_.splice(entries_.end(), entries_, found->second);
    changed_ = true;
  }
  return found->second->analysis;
}

void AnalysisCache::put(const FileIdentity& file, CachedAnalysis analysis) {
  if (!isCacheable(analysis)) return;
  if (const auto found = index_.find(file); found != index_.end()) {
    // The same file analysed again is the same track, left where it was.
    const double left = found->second->analysis.resumeAt;
    // Only a place inside the new length is carried over, to keep what isCacheable() checked
    // above: left at 1500 s, a file now 1200 s long starts from 0.
    if (analysis.resumeAt == 0 && left <= analysis.duration) analysis.resumeAt = left;
    bytes_ -= entryBytes(found->second->analysis);
    entries_.erase(found->second);
    index_.erase(found);
  }
  // Counted before the move below, which may empty the strings.
  bytes_ += entryBytes(analysis);
  entries_.push_back(Entry{file, std::move(analysis)});
  index_.emplace(file, std::prev(entries_.end()));
  changed_ = true;
  trim();
}

bool AnalysisCache::leaveAt(const FileIdentity& file, double seconds) {
  const auto found = index_.find(file);
  if (found == index_.end()) return false;
  auto& analysis = found->second->analysis;
  if (!(analysis.duration >= kResumableDuration) || !std::isfinite(seconds)) return false;
  // For a track of 3600 s, 3589 is kept while 3590 and beyond become 0, as do negative places. The
  // result stays inside the track, as isCacheable() requires.
  const double at = seconds <= 0 || seconds >= analysis.duration - kResumeEndMargin ? 0 : seconds;
  if (at == analysis.resumeAt) return false;
  analysis.resumeAt = at;
  changed_ = true;
  return true;
}

// Ends at the latest with an empty list, when bytes_ is back to 0. That relies on each entry being
// taken off with the same entryBytes() it was added with.
void AnalysisCache::trim() {
  while (bytes_ > byteLimit_ || entries_.size() > kAnalysisCacheEntryLimit) {
    const auto& oldest = entries_.front();
    // `oldest` refers into the list, so its size and identity are used before pop_front() destroys
    // it.
    bytes_ -= entryBytes(oldest.analysis);
    index_.erase(oldest.file);
    entries_.pop_front();
  }
}

std::string AnalysisCache::serialize() {
  Writer out;
  out.raw(kMagic);
  out.number(entries_.size(), 4);
  for (const auto& [file, analysis] : entries_) {
    out.number(file.device, 8);
    out.number(file.inode, 8);
    // Signed values go out as their 64-bit pattern and readEntry() casts them back, so negative
    // ones survive.
    out.number(static_cast<std::uint64_t>(file.size), 8);
    out.number(static_cast<std::uint64_t>(file.modifiedNs), 8);
    out.real(analysis.duration);
    out.real(analysis.resumeAt);
    out.real(analysis.loudest);
    for (const double peak : analysis.peaks) out.real(peak);
    out.number(static_cast<std::uint32_t>(analysis.tags.trackNumber.value_or(0)), 4);
    out.text(analysis.tags.title.value_or(""));
    out.text(analysis.tags.artist.value_or(""));
    out.text(analysis.tags.album.value_or(""));
    out.text(analysis.cover);
  }
  changed_ = false;
  return out.take();
}

Result<AnalysisCache> AnalysisCache::parse(std::string_view bytes, std::size_t byteLimit) {
  const Error notOurs{"not an analysis cache this player wrote"};
  if (bytes.size() > analysisCacheFileLimit(byteLimit)) return notOurs;
  Reader in(bytes);
  if (!in.skip(kMagic)) return notOurs;
  // The cap on the count is tested first, which keeps the product below from overflowing; the
  // header has been read in full by then, so the subtraction cannot wrap below zero.
  const auto count = in.number(4);
  // Every entry takes its fixed part at least: a count the bytes cannot hold is refused before
  // anything is read into memory for it.
  if (!count || *count > kAnalysisCacheEntryLimit ||
      *count * kFixedEntryBytes > bytes.size() - kHeaderBytes) {
    return notOurs;
  }
  AnalysisCache cache(byteLimit);
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto entry = readEntry(in);
    // A repeated file would leave two list entries for one key, the second out of the map's reach.
    if (!entry || cache.index_.contains(entry->first)) return notOurs;
    cache.bytes_ += entryBytes(entry->second);
    cache.entries_.push_back(Entry{entry->first, std::move(entry->second)});
    cache.index_.emplace(entry->first, std::prev(cache.entries_.end()));
  }
  if (!in.done() || cache.bytes_ > byteLimit) return notOurs;
  // changed_ is still false here: a cache just read matches its bytes and needs no save.
  return cache;
}

}  // namespace quorl
