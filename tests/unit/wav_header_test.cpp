/*
 * Builds WAV headers byte by byte and checks which of them are refused, given the size of the file
 * they claim to head. wavHeaderFault judges the first bytes alone; wavFault gets a reader and can
 * follow the chunks to the end of the file. The sizes are only claimed, so files of many gigabytes
 * cost no memory or disk. Both return a reason when they refuse and nothing when they accept.
 */
#include "lib/wav_header.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorl {
namespace {

// Lowest byte first, as RIFF stores numbers: 1000, or 0x3e8, becomes e8 03 00 00.
std::string le32(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  return bytes;
}

// The size is declared apart from the body, so a chunk can announce audio that is not there. No
// padding is added: after an odd body the caller appends the zero byte itself.
std::string chunk(std::string id, std::uint32_t size, std::string body = {}) {
  return id + le32(size) + body;
}

// 24 bytes in all, 8 of chunk header and 16 of filler.
const std::string kFmt = chunk("fmt ", 16, std::string(16, '\1'));

// A RIFF WAVE header around `chunks`.
std::string riff(const std::string& chunks) {
  // The declared size counts WAVE and the chunks given, not the 8 bytes before them. Audio that a
  // chunk merely announces is left out of it, and such headers are still accepted below.
  return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks;
}

TEST(WavHeaderFault, RefusesALengthTheFileCannotHoldAndEmptySpaceForChunks) {
  struct Case {
    const char* what;
    std::string head;
    std::uint64_t fileSize;
    bool refused;
  };
  const auto data = [](std::uint32_t size) { return chunk("data", size); };
  const std::string plain = riff(kFmt + data(1000));  // 44 bytes of header
  // The plain header is 12 + 24 + 8 = 44 bytes, so 1000 bytes of audio need a file of 1044, and
  // 1043 is refused. The length 0xffffffff stands for one never filled in and is accepted, while
  // 0xffffff00 is taken at its word. An odd LIST of 3 bytes takes 8 + 3 + 1 = 12, which puts the
  // end of the audio at 66. A chunk reaching past the bytes read is no fault as long as the file
  // can hold it.
  const std::vector<Case> cases = {
      {"a data chunk the file holds exactly", plain, 44 + 1000, false},
      {"a data chunk with bytes after it", plain, 44 + 5000, false},
      {"a data chunk one byte longer than the file", plain, 44 + 999, true},
      {"a data chunk of 4 GB in a short file", riff(kFmt + data(0xffffff00)), 44 + 1000, true},
      {"a data chunk whose length was never written", riff(kFmt + data(0xffffffff)), 4096, false},
      {"a data chunk past a padded odd chunk",
       riff(chunk("LIST", 3, "abc") + '\0' + kFmt + data(10)), 12 + 12 + 24 + 8 + 10, false},
      {"the same, the file short of its audio",
       riff(chunk("LIST", 3, "abc") + '\0' + kFmt + data(10)), 12 + 12 + 24 + 8 + 9, true},
      {"zeros where the data chunk should be", riff(kFmt + std::string(64, '\0')),
       20ull * 1024 * 1024 * 1024, true},
      {"zeros right after the form type", riff(std::string(8, '\0')), 4096, true},
      {"a header whose data chunk lies beyond what was read", riff(kFmt + chunk("LIST", 100000)),
       200000, false},
      {"a file that is no RIFF WAVE", "RIFX" + le32(0) + "WAVE" + std::string(8, '\0'), 4096,
       false},
      {"a RIFF of another form", "RIFF" + le32(0) + "AVI " + std::string(8, '\0'), 4096, false},
      {"a file shorter than any header", "RIFF", 4, false},
  };
  for (const auto& c : cases) {
    const auto fault = wavHeaderFault(c.head, c.fileSize);
    EXPECT_EQ(fault.has_value(), c.refused) << c.what << ": " << fault.value_or("none");
  }
}

// Past its audio, GStreamer's parser goes on reading chunks to the file's end, so a file is judged
// there too: here it is read as a file of `head` followed by zeros up to its size, as a sparse
// one reads.
TEST(WavHeaderFault, RefusesEmptySpacePastTheAudioWhereAParserWouldWalkIt) {
  struct Case {
    const char* what;
    std::string head;
    std::uint64_t fileSize;
    bool refused;
  };
  const std::uint64_t sparse = 20ull * 1024 * 1024 * 1024;
  // An unknown length can cover at most 0xffffffff bytes after the 44 of the header: a file of
  // exactly that size passes, while one of 20 GB goes on past it into holes. A short run of zeros,
  // 512 bytes here, passes as padding. The tag chunk rows end at 44 + 2 + 12 = 58 bytes, and the
  // same bytes are refused once holes follow.
  const std::vector<Case> cases = {
      {"an unknown length, then gigabytes of holes past what it could declare",
       riff(kFmt + chunk("data", 0xffffffff)), sparse, true},
      {"an unknown length in a file it can hold", riff(kFmt + chunk("data", 0xffffffff)),
       44 + 0xffffffffull, false},
      {"holes right after a known length",
       riff(kFmt + chunk("data", 1000)) + std::string(1000, 'a'), sparse, true},
      {"a few zeros of padding after the audio",
       riff(kFmt + chunk("data", 1000)) + std::string(1000, 'a'), 44 + 1000 + 512, false},
      {"a tag chunk after the audio, then the end",
       riff(kFmt + chunk("data", 2, "ab") + chunk("LIST", 4, "INFO")), 44 + 2 + 12, false},
      {"a tag chunk after the audio, then holes",
       riff(kFmt + chunk("data", 2, "ab") + chunk("LIST", 4, "INFO")), sparse, true},
  };
  for (const auto& c : cases) {
    // Serves any range of the pretended file without building it: the head where it reaches, zeros
    // after it, cut short at the end of the file. Returning early at or past the end also keeps
    // the subtraction below from wrapping around.
    const auto read = [&c](std::uint64_t offset, std::size_t count) {
      if (offset >= c.fileSize) return std::string();
      std::string bytes(std::min<std::uint64_t>(count, c.fileSize - offset), '\0');
      for (std::size_t i = 0; i < bytes.size() && offset + i < c.head.size(); ++i) {
        bytes[i] = c.head[offset + i];
      }
      return bytes;
    };
    const auto fault = wavFault(read, c.fileSize);
    EXPECT_EQ(fault.has_value(), c.refused) << c.what << ": " << fault.value_or("none");
  }
}

}  // namespace
}  // namespace quorl
