// The cache of analyses as found on disk, parsed: whatever the bytes, parsing answers a cache or
// an error; a cache holds only analyses it would keep, written back it reads as the same cache,
// and writes the same bytes again.
//
// Input: the file's bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/analysis_cache.h"

using quorl::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = quorl::AnalysisCache::parse(bytes);
  if (!parsed.ok()) return 0;
  auto& cache = parsed.value();
  require(cache.size() <= quorl::kAnalysisCacheEntryLimit, "a cache keeps its cap of entries");
  require(cache.bytes() <= quorl::kAnalysisCacheByteLimit, "a cache keeps its cap of bytes");

  const auto written = cache.serialize();
  require(written == bytes, "a cache read whole is written back as it was read");
  auto reread = quorl::AnalysisCache::parse(written);
  require(reread.ok(), "what is written reads back");
  require(reread.value().size() == cache.size(), "what is written reads back whole");
  require(reread.value().serialize() == written, "writing again gives the same bytes");
  return 0;
}
