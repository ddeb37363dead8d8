/*
 * Runs the text helpers over tables of inputs and expected results: repairing and checking UTF-8,
 * decoding percent escapes, comparing without regard to ASCII case, and mending surrogate escapes
 * in JSON text. Each table mixes ordinary input with the malformed input and near misses that a
 * simpler implementation would get wrong. The functions are independent of each other, except that
 * the UTF-8 test checks the repair and the validity test against one another.
 */
#include "lib/text.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorl {
namespace {

// The replacement character in UTF-8. It is a macro because only literals join with the literals
// next to them, as in "caf" FFFD.
#define FFFD "\xEF\xBF\xBD"

TEST(ToValidUtf8, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // A subpart is the longest start of a sequence that could still have become valid. F0 9F 8E cut
  // off at the end is one, while in E0 80 AF the 80 may not follow E0, so each byte is replaced by
  // itself. In the mixed case F1 80 80, E1 80 and C2 give one replacement each before the b. Where
  // a hex digit follows an escape, the literal is split or the letter written as an escape, or it
  // would be read as part of it.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"ascii", "song.mp3", "song.mp3"},
      {"two, three and four byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"},
      {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"NUL is valid", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"Latin-1 byte", "caf\xE9", "caf" FFFD},
      {"stray continuation bytes", "\x80\xBF", FFFD FFFD},
      {"overlong two-byte form", "\xC0\xAF", FFFD FFFD},
      {"overlong three-byte form", "\xE0\x80\xAF", FFFD FFFD FFFD},
      {"overlong four-byte form", "\xF0\x80\x80\xAF", FFFD FFFD FFFD FFFD},
      {"surrogate", "\xED\xA0\x80", FFFD FFFD FFFD},
      {"above U+10FFFF", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
      {"lead bytes that never start a sequence", "\xF5\xFE\xFF", FFFD FFFD FFFD},
      {"truncated at the end is one subpart", "ab\xF0\x9F\x8E", "ab" FFFD},
      {"truncated before ASCII keeps the ASCII",
       "\xE2\x82"
       "A",
       FFFD "A"},
      {"mixed, as in the Unicode standard's example",
       "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" FFFD FFFD FFFD "b" FFFD "c" FFFD FFFD "d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toValidUtf8(c.bytes), c.text) << c.name;
    // Text is valid exactly when the repair leaves it alone, so the expected answer comes from
    // comparing the two columns.
    EXPECT_EQ(isValidUtf8(c.bytes), c.bytes == c.text) << c.name;
    EXPECT_TRUE(isValidUtf8(toValidUtf8(c.bytes))) << c.name;
  }
}

TEST(PercentDecode, DecodesEscapesAndRefusesMalformedOnes) {
  struct Case {
    const char* name;
    std::string text;
    // Empty means the whole text is refused, which differs from an empty string, the result of
    // decoding nothing.
    std::optional<std::string> bytes;
  };
  // The sign case guards against parsing the digits with a general number function, many of which
  // would take +1 as a number.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"nothing to decode", "song.mp3", "song.mp3"},
      {"encoded slashes", "%2Fhome%2Fu%2Fa.mp3", "/home/u/a.mp3"},
      {"lower-case hex", "%2fa%2f", "/a/"},
      {"UTF-8 bytes", "caf%C3%a9", "caf\xC3\xA9"},
      {"bytes that are not UTF-8 pass through", "%FF", "\xFF"},
      {"plus is not a space", "a+b", "a+b"},
      {"escaped percent", "100%25", "100%"},
      {"NUL", "a%00b", std::string("a\0b", 3)},
      {"lone percent", "100%", std::nullopt},
      {"one digit", "%2", std::nullopt},
      {"non-hex digits", "%zz", std::nullopt},
      {"percent in place of a digit", "%%41", std::nullopt},
      {"sign in place of a digit", "%+1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.text), c.bytes) << c.name;
}

TEST(EqualsIgnoringAsciiCase, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // The pairs @ and `, [ and {, and the last bytes of É and é differ only in bit 0x20, just as
  // upper and lower case letters do. Folding by that bit alone would make them equal.
  const std::vector<Case> cases = {
      {"", "", true},         {"FLAC", "flac", true},          {"Folder", "fOLDER", true},
      {"mp3", "mp3 ", false}, {"mp3", "mp4", false},           {"@", "`", false},
      {"[", "{", false},      {"\xC3\x89", "\xC3\xA9", false},  // É and é stay apart
  };
  // Both orders are tried, since folding only one of the two sides would pass half of the cases.
  for (const auto& c : cases) {
    EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(equalsIgnoringAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(ReplaceLoneSurrogateEscapes, TurnsOnlyUnpairedHalvesIntoTheReplacementCharacter) {
  struct Case {
    const char* name;
    std::string json;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a lone high half", R"(["a\ud800b"])", R"(["a\ufffdb"])"},
      {"a lone low half", R"(["\uDC00"])", R"(["\ufffd"])"},
      {"a high half at the end", R"(["x\ud83d"])", R"(["x\ufffd"])"},
      {"two high halves", R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
      {"low before high", R"(["\ude00\ud83d"])", R"(["\ufffd\ufffd"])"},
      {"a pair is kept", R"({"k":"\ud83d\ude00"})", R"({"k":"\ud83d\ude00"})"},
      {"an escaped backslash before u", R"(["\\ud800"])", R"(["\\ud800"])"},
      {"an escaped quote", R"(["\"\ud800"])", R"(["\"\ufffd"])"},
      {"other escapes", R"(["\u00e9\n\t"])", R"(["\u00e9\n\t"])"},
      {"outside strings nothing changes", R"({"a":1})", R"({"a":1})"},
      {"in a key", R"({"\udfff":1})", R"({"\ufffd":1})"},
      {"a truncated escape", R"(["\ud8)", R"(["\ud8)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replaceLoneSurrogateEscapes(c.json), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quorl
