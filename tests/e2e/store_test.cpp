// The key-value store service as the page calls it over the bridge: values kept in files below
// the user's data folder in their exact layout, saved on request, after a change and at exit;
// names that would leave that folder and malformed calls refused.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using fixtures::dataFolder;

// A store operation as {ok, value} or {ok: false, error}.
json store(Page& page, const std::string& operation, const std::string& argsJs) {
  return fixtures::invoke(page, "store|" + operation, argsJs);
}

json answered(const json& value) { return json{{"ok", true}, {"value", value}}; }

int open(Page& page, const std::string& name, bool autoSave) {
  const auto opened = store(
      page, "load",
      json{{"path", name}, {"options", {{"autoSave", autoSave}, {"defaults", json::object()}}}}
          .dump());
  EXPECT_EQ(opened["ok"], true) << name << ": " << opened.dump();
  return opened["value"].is_number_integer() ? opened["value"].get<int>() : -1;
}

std::string ridArgs(int rid, const std::string& more = "") {
  return "{rid: " + std::to_string(rid) + more + "}";
}

// Objects at every depth with keys in byte order (capitals first, non-ASCII last), "{}" for an
// empty one, whole numbers as integers, other numbers in their shortest form, strings escaped.
constexpr const char* kLayoutValueJs = R"js({
  "é": "tab\tquote\" and \u0001 and é", b: 1, a: { z: {}, m: true, A: null },
  B: 2.5, neg: -3, third: 1 / 3, n: 0.1, whole: 2.0
})js";
const std::string kLayoutFile =
    "{\n"
    "  \"record\": {\n"
    "    \"B\": 2.5,\n"
    "    \"a\": {\n"
    "      \"A\": null,\n"
    "      \"m\": true,\n"
    "      \"z\": {}\n"
    "    },\n"
    "    \"b\": 1,\n"
    "    \"n\": 0.1,\n"
    "    \"neg\": -3,\n"
    "    \"third\": 0.3333333333333333,\n"
    "    \"whole\": 2,\n"
    "    \"\xc3\xa9\": \"tab\\tquote\\\" and \\u0001 and \xc3\xa9\"\n"
    "  }\n"
    "}";

TEST(StoreService, KeepsValuesInItsFilesInTheirExactLayout) {
  runPlayer([](Page& page) {
    const int rid = open(page, "layout.json", false);
    EXPECT_EQ(store(page, "get", ridArgs(rid, ", key: 'record'")), answered({nullptr, false}));
    EXPECT_FALSE(fs::exists(dataFolder() / "layout.json")) << "opening created the file";

    ASSERT_EQ(store(page, "set",
                    ridArgs(rid, ", key: 'record', value: " + std::string(kLayoutValueJs)))["ok"],
              true);
    EXPECT_EQ(store(page, "save", ridArgs(rid)), answered(nullptr));
    EXPECT_EQ(fixtures::readFile(dataFolder() / "layout.json"), kLayoutFile);
    // A key set to null exists; its value and its presence are told apart.
    store(page, "set", ridArgs(rid, ", key: 'nothing', value: null"));
    EXPECT_EQ(store(page, "get", ridArgs(rid, ", key: 'nothing'")), answered({nullptr, true}));
    EXPECT_EQ(store(page, "get", ridArgs(rid, ", key: 'record'"))["value"][1], true);

    // Opening a name that is open gives the same store.
    EXPECT_EQ(open(page, "layout.json", false), rid);

    // The files, and the folder they are in, are the user's alone.
    const auto mode = [](const fs::path& path) {
      return fs::status(path).permissions() & fs::perms::all;
    };
    EXPECT_EQ(mode(dataFolder() / "layout.json"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(mode(dataFolder()), fs::perms::owner_all);

    // Without a save: an automatic store writes by itself shortly after the change; the other
    // does not, though its change came first and the same time has passed.
    const int manual = open(page, "manual.json", false);
    const int automatic = open(page, "automatic.json", true);
    store(page, "set", ridArgs(manual, ", key: 'k', value: 1"));
    store(page, "set", ridArgs(automatic, ", key: 'k', value: 2"));
    EXPECT_TRUE(spinUntil(
        [] { return fixtures::readFile(dataFolder() / "automatic.json") == "{\n  \"k\": 2\n}"; },
        std::chrono::seconds(10)));
    EXPECT_FALSE(fs::exists(dataFolder() / "manual.json"));
  });
  // Changes not saved yet are written when the player ends.
  EXPECT_EQ(fixtures::readFile(dataFolder() / "manual.json"), "{\n  \"k\": 1\n}");
  EXPECT_EQ(fixtures::readFile(dataFolder() / "layout.json"),
            "{\n  \"nothing\": null,\n" + kLayoutFile.substr(2));
}

TEST(StoreService, RefusesNamesOutsideItsFolderAndMalformedCalls) {
  runPlayer([](Page& page) {
    for (const char* name :
         {"../escape.json", "sub/../../escape.json", "..", "", "/tmp/absolute.json", ".", "folder/",
          "a/b", ".hidden", "webkit/LocalStorage/x"}) {
      const auto opened = store(
          page, "load",
          json{{"path", name}, {"options", {{"autoSave", true}, {"defaults", json::object()}}}}
              .dump());
      EXPECT_EQ(opened["ok"], false) << "'" << name << "': " << opened.dump();
    }
    EXPECT_FALSE(fs::exists(dataFolder().parent_path() / "escape.json"));
    EXPECT_FALSE(fs::exists("/tmp/absolute.json"));

    const int rid = open(page, "calls.json", false);
    store(page, "set", ridArgs(rid, ", key: 'kept', value: 1"));
    struct Case {
      const char* what;
      const char* operation;
      std::string args;
    };
    const std::vector<Case> refused = {
        {"load without a path", "load", "{options: {autoSave: true, defaults: {}}}"},
        {"load with a path that is not text", "load", "{path: 7}"},
        {"get without a key", "get", ridArgs(rid)},
        {"get of a store never opened", "get", "{rid: 9999, key: 'kept'}"},
        {"get with a rid that is not a number", "get", "{rid: '1', key: 'kept'}"},
        {"get with a rid that wraps to a real one", "get",
         "{rid: " + std::to_string((1LL << 32) + rid) + ", key: 'kept'}"},
        {"get with a fraction of a rid", "get",
         "{rid: " + std::to_string(rid) + ".5, key: 'kept'}"},
        {"get with a negative rid", "get", "{rid: -1, key: 'kept'}"},
        {"set without a value", "set", ridArgs(rid, ", key: 'kept'")},
        {"set with a key that is not text", "set", ridArgs(rid, ", key: 5, value: 2")},
        {"set without a rid", "set", "{key: 'kept', value: 2}"},
        {"save of a store never opened", "save", "{rid: 9999}"},
    };
    for (const auto& c : refused) {
      auto got = store(page, c.operation, c.args);
      EXPECT_EQ(got["ok"], false) << c.what << ": " << got.dump();
    }
    // None of them ran.
    EXPECT_EQ(store(page, "get", ridArgs(rid, ", key: 'kept'")), answered({1, true}));
    EXPECT_EQ(store(page, "get", ridArgs(rid, ", key: '5'")), answered({nullptr, false}));
  });
}

}  // namespace
}  // namespace quorl::e2e
