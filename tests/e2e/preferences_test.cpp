// The preferences file in the real program: written by the host's store service under the
// temporary HOME, read back by the page of a later start.
//
// The page has no control that changes a preference yet, and nothing of the page's preferences
// module is reachable from outside its bundle. The test therefore stores the record the way the
// page persists it: open the file through the store service, set "prefs" to the whole record,
// save at once.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fixtures.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

using fixtures::preferencesFile;

std::optional<std::string> readPreferencesFile() {
  std::ifstream in(preferencesFile(), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writePreferencesFile(const std::string& text) {
  std::filesystem::create_directories(preferencesFile().parent_path());
  std::ofstream(preferencesFile(), std::ios::binary | std::ios::trunc) << text;
}

// The page applies the attributes only when its load has completed.
bool waitForLoadedPreferences(Page& page) {
  return page.waitFor("document.documentElement.hasAttribute('data-theme')");
}

nlohmann::json rootAttributes(Page& page) {
  return page.eval(R"js(
    const root = document.documentElement;
    return [root.getAttribute("data-theme"), root.getAttribute("data-reduce-motion")];
  )js");
}

// What the page's persisting does for one change: the whole record under "prefs", then a save
// without waiting for the automatic one.
void persistRecord(Page& page, const nlohmann::ordered_json& record) {
  page.eval("const record = " + record.dump() + ";" + R"js(
    const ipc = window.__QUORL_IPC__;
    const rid = await ipc.invoke("store|load", {
      path: "quorl-player-prefs.json",
      options: { autoSave: true, defaults: {} },
    });
    await ipc.invoke("store|set", { rid, key: "prefs", value: record });
    await ipc.invoke("store|save", { rid });
  )js");
}

nlohmann::ordered_json record(const std::string& theme, bool reduceMotion) {
  // In the page's record order; the file sorts the members.
  return nlohmann::ordered_json{
      {"theme", theme},       {"reduceMotion", reduceMotion}, {"visualizerMode", "spectrum"},
      {"volume", 0.85},       {"purrBetweenSongs", false},    {"keepQueue", true},
      {"evenLoudness", "off"}};
}

// Byte for byte: two spaces per level, members sorted, no line feed after the last brace.
const std::string nativeThemeFile = R"({
  "prefs": {
    "evenLoudness": "off",
    "keepQueue": true,
    "purrBetweenSongs": false,
    "reduceMotion": false,
    "theme": "native",
    "visualizerMode": "spectrum",
    "volume": 0.85
  }
})";
const std::string nativeThemeReducedMotionFile = R"({
  "prefs": {
    "evenLoudness": "off",
    "keepQueue": true,
    "purrBetweenSongs": false,
    "reduceMotion": true,
    "theme": "native",
    "visualizerMode": "spectrum",
    "volume": 0.85
  }
})";

TEST(Preferences, AChangeLandsInTheFileAndTheNextStartShowsIt) {
  runPlayer([](Page& page) {
    ASSERT_TRUE(waitForLoadedPreferences(page));
    EXPECT_EQ(rootAttributes(page), nlohmann::json({"ambrix", "false"}));
    EXPECT_FALSE(readPreferencesFile()) << "loading the defaults created the file";

    persistRecord(page, record("native", false));
    EXPECT_EQ(readPreferencesFile(), nativeThemeFile);
    persistRecord(page, record("native", true));
    EXPECT_EQ(readPreferencesFile(), nativeThemeReducedMotionFile);
  });

  // A second start of the player in this process: a new application, window, web view and store
  // service, reading the file the first one left.
  runPlayer([](Page& page) {
    ASSERT_TRUE(waitForLoadedPreferences(page));
    EXPECT_EQ(rootAttributes(page), nlohmann::json({"native", "true"}));
  });
  // Reading it and the save of open stores at exit leave it as it was.
  EXPECT_EQ(readPreferencesFile(), nativeThemeReducedMotionFile);
}

// Each start reads the file once: the host keeps an opened store for the rest of its life.
TEST(Preferences, AnUnreadableFileGivesTheDefaultsAndTheNextChangeReplacesIt) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"text cut off inside the object",
       R"({"prefs": {"theme": "native", "reduceMotion": true}, "other": 1)"},
      {"an array at the top",
       R"([{"prefs": {"theme": "native", "reduceMotion": true}}, {"other": 1}])"},
      {"an empty file", ""},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    writePreferencesFile(text);
    runPlayer([&text = text](Page& page) {
      ASSERT_TRUE(waitForLoadedPreferences(page));
      EXPECT_EQ(rootAttributes(page), nlohmann::json({"ambrix", "false"}));
      EXPECT_EQ(readPreferencesFile(), text) << "loading touched the file";

      persistRecord(page, record("native", false));
      // Nothing of the old text survives, not even the members it seemed to hold.
      EXPECT_EQ(readPreferencesFile(), nativeThemeFile);
    });
  }
}

TEST(Preferences, AStartWithoutAChangeWritesNoFile) {
  runPlayer([](Page& page) { ASSERT_TRUE(waitForLoadedPreferences(page)); });
  EXPECT_FALSE(readPreferencesFile());
}

}  // namespace
}  // namespace quorl::e2e
