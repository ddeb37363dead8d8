/*
 * Checks how raw tag values become what a page is shown: tagText cleans, trims and cuts a string
 * or rejects it, tagTrackNumber narrows a wide number to an int or rejects it, and toPageJson
 * writes the fields that are set. Rejection is nullopt throughout, and a field left at nullopt
 * gets no key in the JSON.
 */
#include "lib/track_tags.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/page_values.h"
#include "lib/text.h"

namespace quorl {
namespace {

TEST(TagText, KeepsShowableTextAndDropsTheRest) {
  struct Case {
    const char* name;
    std::string raw;
    std::optional<std::string> text;
  };
  const std::string longWord(kTagTextLimit, 'a');
  // One byte, then two-byte characters to the limit and one past it: the character that would
  // cross the limit cannot be cut in half.
  std::string accents;
  while (accents.size() < kTagTextLimit) accents += "\xC3\xA9";
  // Invalid UTF-8 rejects the whole text instead of being repaired. The boundary row would, with a
  // limit of 8, hold x and four two-byte characters, 9 bytes; byte 8 is half a character, so 7
  // bytes stay. The control row is split into several literals because a hex escape would swallow
  // the B or C after it, and the NUL row gives its length because a plain literal would end at the
  // NUL.
  const std::vector<Case> cases = {
      {"plain", "Blue in Green", "Blue in Green"},
      {"UTF-8 of every length", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5",
       "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"empty", "", std::nullopt},
      {"only spaces", "   ", std::nullopt},
      {"only control characters", "\x01\x02\x7F", std::nullopt},
      {"trimmed", "  Side A  ", "Side A"},
      {"line breaks and tabs become spaces", "Part\tOne\r\nLive", "Part One Live"},
      {"leading and trailing line breaks go", "\n\nTitle\n", "Title"},
      {"C0, DEL and C1 controls are removed",
       "A\x1B[31m\x07"
       "B\x7F\xC2\x85"
       "C",
       "A[31mBC"},
      {"NUL is removed", std::string("Si\0de", 5), "Side"},
      {"marks that reorder text are removed", "evil\xE2\x80\xAEgpj.exe\xE2\x81\xA6x\xE2\x80\x8F",
       "evilgpj.exex"},
      {"a byte order mark is removed", "\xEF\xBB\xBFTitle", "Title"},
      {"Latin-1 is not UTF-8", "Caf\xE9", std::nullopt},
      {"a truncated sequence", "Title\xE2\x82", std::nullopt},
      {"an overlong form", "\xC0\xAF", std::nullopt},
      {"a surrogate", "\xED\xA0\x80", std::nullopt},
      {"at the limit, whole", longWord, longWord},
      {"past the limit, cut", longWord + "tail", longWord},
      {"cut on a character's boundary", "x" + accents, "x" + accents.substr(0, kTagTextLimit - 2)},
      {"huge", std::string(8 * 1024 * 1024, 'x'), std::string(kTagTextLimit, 'x')},
  };
  for (const auto& c : cases) {
    const auto text = tagText(c.raw);
    EXPECT_EQ(text, c.text) << c.name;
    // A rejected text has no size or encoding left to check.
    if (!text) continue;
    EXPECT_LE(text->size(), kTagTextLimit) << c.name;
    EXPECT_TRUE(isValidUtf8(*text)) << c.name;
  }
}

// Cutting the raw bytes at the limit before removing controls would leave nothing of this text.
TEST(TagText, RemovedCharactersDoNotCountTowardsTheLimit) {
  const std::string controls(4 * kTagTextLimit, '\x01');
  EXPECT_EQ(tagText(controls + "Title"), "Title");
}

// 2147483647 is the largest 32-bit int. Narrowed without a check, the next number would turn
// negative and ~0ull would become -1.
TEST(TagTrackNumber, KeepsNumbersAnIntHoldsAboveZero) {
  EXPECT_EQ(tagTrackNumber(0), std::nullopt);
  EXPECT_EQ(tagTrackNumber(1), 1);
  EXPECT_EQ(tagTrackNumber(2147483647), 2147483647);
  EXPECT_EQ(tagTrackNumber(2147483648), std::nullopt);
  EXPECT_EQ(tagTrackNumber(~0ull), std::nullopt);
}

TEST(TagsJson, HoldsOnlyWhatIsKnown) {
  TrackTags tags;
  EXPECT_EQ(toPageJson(tags), Json::object());
  tags.artist = "Miles Davis";
  EXPECT_EQ(toPageJson(tags), (Json{{"artist", "Miles Davis"}}));
  // The nullopt in second place is the artist, which is set just above and must vanish from the
  // JSON again.
  tags = TrackTags{"So What", std::nullopt, "Kind of Blue", 1};
  EXPECT_EQ(toPageJson(tags),
            (Json{{"title", "So What"}, {"album", "Kind of Blue"}, {"trackNumber", 1}}));
}

}  // namespace
}  // namespace quorl
