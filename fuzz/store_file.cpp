// The preferences file as found on disk, parsed: whatever the bytes, parsing answers an object or
// nothing, and an object written back reads as the same object, and writes the same bytes again.
//
// Input: the file's bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/store_file.h"
#include "lib/text.h"

using quorl::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = quorl::parseStoreFile(text);
  if (!parsed) return 0;
  require(parsed->is_object(), "a store file is an object");

  const auto written = quorl::serializeStoreFile(*parsed);
  require(quorl::isValidUtf8(written), "the file is UTF-8 text");
  require(written.starts_with('{') && written.ends_with('}'), "the file is one object, unended");
  const auto reread = quorl::parseStoreFile(written);
  require(reread.has_value(), "what is written reads back");
  require(*reread == *parsed, "what is written reads back as the same object");
  require(quorl::serializeStoreFile(*reread) == written, "writing again gives the same bytes");
  return 0;
}
