/*
 * Pins down the text serializeStoreFile writes for a JSON value and which texts parseStoreFile
 * takes back. The writing tests compare whole strings, so indentation, member order, escapes and
 * number forms all count. The number test also parses its expected text to show that the value
 * survives, and the last test sends a store through both functions and back again. Parsing returns
 * an optional, which is empty for a refused text.
 */
#include "lib/store_file.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorl {
namespace {

using nlohmann::json;

TEST(SerializeStoreFile, WritesThePreferencesExampleByteForByte) {
  // Members given out of order: the file sorts them.
  const json store = {{"prefs",
                       {{"theme", "native"},
                        {"volume", 0.85},
                        {"visualizerMode", "spectrum"},
                        {"reduceMotion", false},
                        {"purrBetweenSongs", false}}}};
  // Two spaces a level, and no line break after the last brace.
  EXPECT_EQ(serializeStoreFile(store),
            "{\n"
            "  \"prefs\": {\n"
            "    \"purrBetweenSongs\": false,\n"
            "    \"reduceMotion\": false,\n"
            "    \"theme\": \"native\",\n"
            "    \"visualizerMode\": \"spectrum\",\n"
            "    \"volume\": 0.85\n"
            "  }\n"
            "}");
}

// Byte order puts the empty key first, then B (0x42), a (0x61), z (0x7A) and last é, whose first
// byte is 0xC3.
TEST(SerializeStoreFile, LaysOutEveryKindOfValue) {
  struct Case {
    const char* name;
    json value;
    std::string text;
  };
  // nlohmann's json takes a braced list for an object when each item is a pair starting with a
  // string, and for an array otherwise. So {{"k", 2}} is an object while {1, true, nullptr, ...}
  // is an array; an empty one is spelled out to leave no doubt.
  const std::vector<Case> cases = {
      {"empty store", json::object(), "{}"},
      {"empty object and array inside",
       {{"a", json::object()}, {"b", json::array()}},
       "{\n  \"a\": {},\n  \"b\": []\n}"},
      {"nested objects and arrays",
       {{"outer", {{"inner", {{"list", {1, true, nullptr, "x", {{"k", 2}}}}}}}}},
       "{\n"
       "  \"outer\": {\n"
       "    \"inner\": {\n"
       "      \"list\": [\n"
       "        1,\n"
       "        true,\n"
       "        null,\n"
       "        \"x\",\n"
       "        {\n"
       "          \"k\": 2\n"
       "        }\n"
       "      ]\n"
       "    }\n"
       "  }\n"
       "}"},
      {"keys in byte order, upper case and non-ASCII included",
       {{"\xC3\xA9", 1}, {"z", 2}, {"B", 3}, {"a", 4}, {"", 5}},
       "{\n  \"\": 5,\n  \"B\": 3,\n  \"a\": 4,\n  \"z\": 2,\n  \"\xC3\xA9\": 1\n}"},
      {"string escapes, UTF-8 and slashes kept as they are",
       {{"s", "q\"b\\n\nt\tc\x01\x1F/\xC3\xA9\xF0\x9F\x8E\xB5"}},
       "{\n  \"s\": \"q\\\"b\\\\n\\nt\\tc\\u0001\\u001f/\xC3\xA9\xF0\x9F\x8E\xB5\"\n}"},
      {"backspace, form feed and carriage return",
       {{"s", "\b\f\r"}},
       "{\n  \"s\": \"\\b\\f\\r\"\n}"},
      {"escaped key", {{"a\"b", true}}, "{\n  \"a\\\"b\": true\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(serializeStoreFile(c.value), c.text) << c.name;
}

// For doubles the forms are those of JavaScript's JSON.stringify: plain digits from 0.000001 up to
// just below 1e21, an exponent outside that range, no sign on zero, and null for what JSON cannot
// express. Integers keep all their digits, as the largest unsigned one shows, which a double could
// not hold exactly.
TEST(SerializeStoreFile, WritesNumbersAsTheShortestTextThatReadsBack) {
  struct Case {
    const char* name;
    json number;
    std::string text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"volume", 0.85, "0.85"},
      {"integer one", 1, "1"},
      {"integer zero", 0, "0"},
      {"negative integer", -3, "-3"},
      {"largest unsigned", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {"whole double", 1.0, "1"},
      {"zero double", 0.0, "0"},
      {"negative zero", -0.0, "0"},
      {"negative whole double", -42.0, "-42"},
      {"sum that is not 0.3", 0.1 + 0.2, "0.30000000000000004"},
      {"one third", 1.0 / 3, "0.3333333333333333"},
      {"negative fraction", -1.5, "-1.5"},
      {"1e20 still as an integer", 1e20, "100000000000000000000"},
      {"1e21 in exponent form", 1e21, "1e+21"},
      {"digits before the exponent", 1.5e300, "1.5e+300"},
      {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {"millionth in full", 0.000001, "0.000001"},
      {"ten-millionth in exponent form", 1e-7, "1e-7"},
      {"smallest subnormal", 5e-324, "5e-324"},
      {"2 to the 53rd plus 2", 9007199254740994.0, "9007199254740994"},
      {"not a number", nan, "null"},
      {"infinity", infinity, "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serializeStoreFile({{"n", c.number}}), "{\n  \"n\": " + c.text + "\n}") << c.name;
    // A null reads back as null, and asking that for a double would throw.
    if (c.text == "null") continue;
    const auto back = parseStoreFile("{\"n\": " + c.text + "}");
    ASSERT_TRUE(back) << c.name;
    // Compared as doubles, since a whole double such as 1.0 is written as 1 and comes back as an
    // integer. Negative zero passes too, because it equals the 0 that was read.
    EXPECT_EQ(back->at("n").get<double>(), c.number.get<double>()) << c.name;
  }
}

TEST(ParseStoreFile, AcceptsOnlyAJsonObject) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // With a limit of 3 this would be {"a":{"a":{"a":1}}}: the number inside does not count as a
  // level. One more object around it makes tooDeep, so the two cases sit on either side of the
  // limit.
  std::string deep;
  for (std::size_t i = 0; i < kStoreNestingLimit; ++i) deep += "{\"a\":";
  deep += "1" + std::string(kStoreNestingLimit, '}');
  const std::string tooDeep = "{\"a\":" + deep + "}";
  const std::vector<Case> cases = {
      {"empty object", "{}", true},
      {"the file as written", "{\n  \"prefs\": {\n    \"volume\": 1\n  }\n}", true},
      {"surrounding white space", " \n{}\n ", true},
      {"nested as deep as allowed", deep, true},
      {"nested deeper than allowed", tooDeep, false},
      {"empty file", "", false},
      {"array", "[]", false},
      {"string", "\"prefs\"", false},
      {"number", "1", false},
      {"null", "null", false},
      {"cut short", "{\"prefs\": {\"theme\": \"na", false},
      {"trailing text", "{} x", false},
      {"trailing comma", "{\"a\": 1,}", false},
      {"not UTF-8", "{\"a\": \"\xFF\"}", false},
      {"binary", std::string("\0\x01\x02", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(parseStoreFile(c.text).has_value(), c.accepted) << c.name;
}

TEST(ParseStoreFile, ReadsBackWhatWasWritten) {
  const json store = {{"prefs", {{"theme", "ambrix"}, {"volume", 0.5}}},
                      {"other", {{"list", {1, 2.5, "\xC3\xA9"}}}}};
  const auto text = serializeStoreFile(store);
  const auto back = parseStoreFile(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, store);
  // Writing the parsed store again gives the same bytes, so loading and saving without a change
  // leaves the text as it was.
  EXPECT_EQ(serializeStoreFile(*back), text);
}

}  // namespace
}  // namespace quorl
