/*
 * Runs KeyValueStores against real files in a temporary directory, to pin down what reaches the
 * disk and when. A test opens a store by name for an id, changes it with set, and writes it with
 * save, saveIfUnchanged or saveAll. The outcome is read from the file's text, or through a second
 * KeyValueStores on the same directory, which has nothing but the file to learn from. Tests about
 * an existing file put it in place before opening the store.
 */
#include "lib/key_value_stores.h"

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lib/store_file.h"
#include "temp_dir.h"

namespace quorl {
namespace {

using nlohmann::json;
using testing::TempDir;

constexpr const char* kPrefs = "quorl-player-prefs.json";

class KeyValueStoresTest : public ::testing::Test {
 protected:
  // Hands back the store's id. A refused open fails the test but lets it run on with 0, an id that
  // get, set and save answer with an error.
  int open(KeyValueStores& stores, std::string_view name = kPrefs,
           const json& defaults = json::object(), std::size_t maxBytes = kDefaultStoreFileBytes) {
    const auto rid = stores.open(name, defaults, maxBytes);
    EXPECT_TRUE(rid.ok()) << (rid.ok() ? "" : rid.error().message);
    return rid.ok() ? rid.value() : 0;
  }

  // Expects the key to be there: get answers a missing key with success and a false flag, so both
  // are checked.
  json value(KeyValueStores& stores, int rid, std::string_view key) {
    const auto got = stores.get(rid, key);
    EXPECT_TRUE(got.ok() && got.value().second) << key;
    return got.ok() ? got.value().first : json();
  }

  std::vector<std::string> filesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TempDir dir_;
  // Built from dir_, so dir_ has to stay declared above it. The folder is not made here; a test
  // that places no file starts without it.
  std::filesystem::path data_ = dir_ / "data/app.quorl.player";
};

TEST_F(KeyValueStoresTest, SavedValuesComeBackInTheNextRun) {
  const json prefs = {{"theme", "native"}, {"volume", 0.85}, {"reduceMotion", false}};
  {
    KeyValueStores stores(data_);
    const int rid = open(stores);
    const auto missing = stores.get(rid, "prefs");
    ASSERT_TRUE(missing.ok());
    // A missing key is no error: the call succeeds and gives null with false, which tells it from
    // a key that holds null.
    EXPECT_EQ(missing.value(), std::pair(json(), false));
    ASSERT_TRUE(stores.set(rid, "prefs", prefs).ok());
    EXPECT_EQ(value(stores, rid, "prefs"), prefs);
    ASSERT_TRUE(stores.save(rid).ok());
  }
  // The text on disk is exactly the store file format, and no temporary is left beside it.
  EXPECT_EQ(dir_.read("data/app.quorl.player/quorl-player-prefs.json"),
            serializeStoreFile({{"prefs", prefs}}));
  EXPECT_EQ(filesIn(data_), std::vector<std::string>{kPrefs});

  KeyValueStores next(data_);
  EXPECT_EQ(value(next, open(next), "prefs"), prefs);
}

TEST_F(KeyValueStoresTest, FileMembersOverlayTheDefaults) {
  // One key of each kind: a is in both and the file's 1 beats the default 0, b comes from the
  // defaults alone, extra from the file alone.
  dir_.file("data/app.quorl.player/s.json", R"({"a": 1, "extra": [true]})");
  KeyValueStores stores(data_);
  const int rid = open(stores, "s.json", {{"a", 0}, {"b", 2}});
  EXPECT_EQ(value(stores, rid, "a"), 1);
  EXPECT_EQ(value(stores, rid, "b"), 2);
  EXPECT_EQ(value(stores, rid, "extra"), json::array({true}));
}

// Each case is followed through open, an idle saveAll and two real saves. Open falls back to the
// empty defaults and sets nothing aside yet; the first save after a change moves the damaged entry
// to the .damaged name and writes a new file.
TEST_F(KeyValueStoresTest, ADamagedFileGivesTheDefaultsAndIsSetAsideByTheNextSave) {
  const std::string name = "data/app.quorl.player/quorl-player-prefs.json";
  const auto file = data_ / kPrefs;
  const auto aside = data_ / "quorl-player-prefs.json.damaged";
  const std::string valid = R"({"prefs": {"theme": "native"}})";
  const std::string saved = "{\n  \"prefs\": {\n    \"theme\": \"ambrix\"\n  }\n}";
  struct Case {
    const char* name;
    std::function<void()> place;
    // What the file set aside still is: its text, or for a special file its kind.
    std::function<void()> check;
  };
  const auto asideText = [&] {
    return dir_.read("data/app.quorl.player/quorl-player-prefs.json.damaged");
  };
  // The closing brace is cut off, a pad member added and the brace put back. The text stays valid
  // JSON, so its size alone can be the reason for refusing it.
  const auto bigger = valid.substr(0, valid.size() - 1) + ", \"pad\": \"" +
                      std::string(kDefaultStoreFileBytes, 'x') + "\"}";
  std::vector<Case> cases = {
      {"not JSON", [&] { dir_.file(name, "{\"prefs\": {\"theme\": "); },
       [&] { EXPECT_EQ(asideText(), "{\"prefs\": {\"theme\": "); }},
      {"top level not an object", [&] { dir_.file(name, "[1, 2]"); },
       [&] { EXPECT_EQ(asideText(), "[1, 2]"); }},
      {"empty", [&] { dir_.file(name, ""); },
       [&] { EXPECT_TRUE(std::filesystem::is_regular_file(aside)); }},
      {"not UTF-8", [&] { dir_.file(name, "{\"prefs\": \"\xFF\"}"); },
       [&] { EXPECT_EQ(asideText(), "{\"prefs\": \"\xFF\"}"); }},
      {"valid but larger than the cap", [&] { dir_.file(name, bigger); },
       [&] { EXPECT_EQ(std::filesystem::file_size(aside), bigger.size()); }},
      {"a link to an endless device", [&] { dir_.link(name, "/dev/zero"); },
       [&] { EXPECT_EQ(std::filesystem::read_symlink(aside), "/dev/zero"); }},
      {"a link to a valid file",
       [&] {
         dir_.file("elsewhere.json", valid);
         dir_.link(name, dir_ / "elsewhere.json");
       },
       [&] {
         EXPECT_TRUE(std::filesystem::is_symlink(aside));
         EXPECT_EQ(dir_.read("elsewhere.json"), valid) << "the link's target is untouched";
       }},
      {"a named pipe",
       [&] {
         // mkfifo makes no parent folders, and the loop below has just removed the data directory.
         dir_.dir("data/app.quorl.player");
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       },
       [&] { EXPECT_EQ(std::filesystem::status(aside).type(), std::filesystem::file_type::fifo); }},
      {"a folder", [&] { dir_.dir(name); },
       [&] { EXPECT_TRUE(std::filesystem::is_directory(aside)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data_);
    c.place();
    std::vector<std::string> notices;
    KeyValueStores stores(data_, [&](const std::string& notice) { notices.push_back(notice); });
    const int rid = open(stores);
    EXPECT_FALSE(stores.get(rid, "prefs").value().second);
    EXPECT_EQ(notices.size(), 1u) << "the damage is told";

    stores.saveAll();  // nothing changed, so nothing is written at exit either
    // symlink_status looks at the entry itself, so a link moved too early would show up wherever
    // it leads.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
    ASSERT_TRUE(stores.set(rid, "prefs", {{"theme", "ambrix"}}).ok());
    ASSERT_TRUE(stores.save(rid).ok());
    EXPECT_EQ(dir_.read(name), saved);
    c.check();
    EXPECT_EQ(notices.size(), 2u) << "setting it aside is told";

    // Set aside once: later saves only replace the new file.
    ASSERT_TRUE(stores.set(rid, "prefs", {{"theme", "native"}}).ok());
    // Had this save moved the file again, the entry set aside would now be the first save's valid
    // file and the check would fail.
    ASSERT_TRUE(stores.save(rid).ok());
    c.check();
  }
}

TEST_F(KeyValueStoresTest, TheCapHoldsForWhatIsReadAndWhatIsWritten) {
  const std::string small = R"({"k": "abc"})";
  dir_.file("data/app.quorl.player/s.json", small);
  KeyValueStores stores(data_);
  EXPECT_FALSE(stores.open("s.json", json::object(), 0).ok());
  EXPECT_FALSE(stores.open("s.json", json::object(), kMaxStoreFileBytes + 1).ok());
  // A file just within its cap is read whole.
  const int rid = open(stores, "s.json", json::object(), small.size());
  EXPECT_EQ(value(stores, rid, "k"), "abc");
  // A store that has grown past its cap is not written: the next run could not read it back.
  ASSERT_TRUE(stores.set(rid, "k", std::string(small.size(), 'x')).ok());
  // The new value alone takes 12 letters and two quotes, 14 bytes against a cap of 12, so the save
  // fails and the old file stays.
  EXPECT_FALSE(stores.save(rid).ok());
  EXPECT_EQ(dir_.read("data/app.quorl.player/s.json"), small);
}

TEST_F(KeyValueStoresTest, MembersOfTheFileThatNobodySetAreWrittenBack) {
  dir_.file("data/app.quorl.player/quorl-player-prefs.json",
            R"({"prefs": {"theme": "ambrix"}, "window": {"x": 10}})");
  KeyValueStores stores(data_);
  const int rid = open(stores);
  ASSERT_TRUE(stores.set(rid, "prefs", {{"theme", "native"}}).ok());
  ASSERT_TRUE(stores.save(rid).ok());
  // Compared as parsed JSON, so order and spacing play no part. This run never touched the window
  // member, yet it has to survive the rewrite.
  EXPECT_EQ(*parseStoreFile(dir_.read("data/app.quorl.player/quorl-player-prefs.json")),
            json({{"prefs", {{"theme", "native"}}}, {"window", {{"x", 10}}}}));
}

TEST_F(KeyValueStoresTest, SavingCreatesMissingFoldersAndFilesForTheUserAlone) {
  KeyValueStores stores(data_);
  const int rid = open(stores);
  EXPECT_FALSE(std::filesystem::exists(data_.parent_path())) << "opening alone creates nothing";
  ASSERT_TRUE(stores.set(rid, "k", 1).ok());
  ASSERT_TRUE(stores.save(rid).ok());
  EXPECT_EQ(dir_.read("data/app.quorl.player/quorl-player-prefs.json"), "{\n  \"k\": 1\n}");
  using std::filesystem::perms;
  // The mask keeps the nine access bits and drops the others, such as the set-group bit, which a
  // new folder can inherit from its parent.
  const auto mode = [](const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & perms::all;
  };
  EXPECT_EQ(mode(data_ / kPrefs), perms::owner_read | perms::owner_write);
  EXPECT_EQ(mode(data_), perms::owner_all);
  EXPECT_EQ(mode(data_.parent_path()), perms::owner_all);
}

TEST_F(KeyValueStoresTest, AFailedSaveReportsAndKeepsTheChangeForTheExitSave) {
  dir_.file("data/app.quorl.player", "a file where the directory should be");
  KeyValueStores stores(data_);
  const int rid = open(stores);
  ASSERT_TRUE(stores.set(rid, "prefs", 1).ok());
  EXPECT_FALSE(stores.save(rid).ok());
  EXPECT_EQ(value(stores, rid, "prefs"), 1);

  // With the obstacle gone, saveAll writes without a new set. It skips stores that have nothing
  // pending, so the failed save must have left the change marked as unsaved.
  std::filesystem::remove(data_);
  stores.saveAll();
  EXPECT_EQ(dir_.read("data/app.quorl.player/quorl-player-prefs.json"), "{\n  \"prefs\": 1\n}");
}

TEST_F(KeyValueStoresTest, OneNameIsOneStore) {
  KeyValueStores stores(data_);
  const int first = open(stores, "a.json", {{"d", 1}});
  EXPECT_EQ(open(stores, "a.json", {{"d", 2}}), first);
  EXPECT_EQ(value(stores, first, "d"), 1) << "the second open's defaults do not apply";
  const int second = open(stores, "b.json");
  EXPECT_NE(second, first);
  ASSERT_TRUE(stores.set(first, "k", "a").ok());
  EXPECT_FALSE(stores.get(second, "k").value().second);
}

TEST_F(KeyValueStoresTest, AStoreNameIsOnePlainFileNameInTheDataDirectory) {
  struct Case {
    const char* name;
    std::string storeName;
  };
  // The NUL case passes its length, 8, because a string built from the bare literal would end at
  // the NUL. The long name has kMaxStoreNameLength - 4 letters plus five characters of .json, one
  // more than allowed.
  const std::vector<Case> refused = {
      {"empty", ""},
      {"absolute", "/etc/passwd"},
      {"parent", "../escape.json"},
      {"parent further down", "a/../../escape.json"},
      {"a folder of its own", "sub/prefs.json"},
      {"WebKit's folder", "webkit/LocalStorage/x"},
      {"directory", "a/"},
      {"dot", "."},
      {"hidden", ".hidden.json"},
      {"NUL", std::string("a.json\0b", 8)},
      {"a space", "my prefs.json"},
      {"a backslash", "a\\b.json"},
      {"not ASCII", "caf\xc3\xa9.json"},
      {"too long", std::string(kMaxStoreNameLength - 4, 'a') + ".json"},
  };
  KeyValueStores stores(data_);
  for (const auto& c : refused)
    EXPECT_FALSE(stores.open(c.storeName, json::object()).ok()) << c.name;
  // Names at the edge of the rules: two dots inside a name are fine, no extension is needed, and
  // the long one has exactly kMaxStoreNameLength characters.
  for (const std::string& allowed :
       {std::string(kPrefs), std::string("a..b.json"), std::string("Layout_2-x"),
        std::string(kMaxStoreNameLength - 5, 'a') + ".json"}) {
    EXPECT_TRUE(stores.open(allowed, json::object()).ok()) << allowed;
  }
  EXPECT_FALSE(stores.open("s.json", json::array()).ok()) << "defaults must be an object";
}

TEST_F(KeyValueStoresTest, DefaultsTooDeepToWriteBackAreRefusedAtOpen) {
  KeyValueStores stores(data_);
  json deep = 1;
  // Wraps the number in kStoreNestingLimit - 1 arrays. The store's own object adds one level, so
  // under a key it just reaches the limit: with a limit of 3 that would be {"k": [[1]]}.
  for (std::size_t i = 1; i < kStoreNestingLimit; ++i) deep = json::array({std::move(deep)});
  EXPECT_FALSE(stores.open("deep.json", json{{"k", json::array({deep})}}).ok());
  // As deep as a store file may be fits, is written and comes back.
  const int rid = open(stores, "deep.json", json{{"k", deep}});
  // Nothing has been set, but an explicit save writes the defaults all the same, unlike saveAll,
  // which skips a store without changes.
  ASSERT_TRUE(stores.save(rid).ok());
  KeyValueStores next(data_);
  EXPECT_EQ(value(next, open(next, "deep.json"), "k"), deep);
}

TEST_F(KeyValueStoresTest, UnknownStoresAreErrors) {
  KeyValueStores stores(data_);
  const int rid = open(stores);
  for (const int unknown : {0, -1, rid + 1}) {
    EXPECT_FALSE(stores.get(unknown, "k").ok()) << unknown;
    EXPECT_FALSE(stores.set(unknown, "k", 1).ok()) << unknown;
    EXPECT_FALSE(stores.save(unknown).ok()) << unknown;
    EXPECT_FALSE(stores.saveIfUnchanged(unknown, 1).ok()) << unknown;
  }
}

TEST_F(KeyValueStoresTest, TheAutomaticSaveWritesOnlyTheLatestUnsavedChange) {
  KeyValueStores stores(data_);
  const int rid = open(stores);
  const auto file = data_ / kPrefs;
  // The number that set returns grows with each change. saveIfUnchanged writes only while the
  // number it is given is the newest and not yet saved.
  const std::uint64_t first = stores.set(rid, "v", 1).value();
  const std::uint64_t second = stores.set(rid, "v", 2).value();
  EXPECT_GT(second, first);

  EXPECT_FALSE(stores.saveIfUnchanged(rid, first).value()) << "a later change is pending";
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(stores.saveIfUnchanged(rid, second).value());
  EXPECT_EQ(dir_.read("data/app.quorl.player/quorl-player-prefs.json"), "{\n  \"v\": 2\n}");
  EXPECT_FALSE(stores.saveIfUnchanged(rid, second).value()) << "already written";

  // The page saves right after each set, which leaves the automatic save nothing to do.
  const std::uint64_t third = stores.set(rid, "v", 3).value();
  ASSERT_TRUE(stores.save(rid).ok());
  // With the file removed, a write by the call below would bring it back and be noticed.
  std::filesystem::remove(file);
  EXPECT_FALSE(stores.saveIfUnchanged(rid, third).value());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(KeyValueStoresTest, RefusesValuesTooDeepToWriteBack) {
  KeyValueStores stores(data_);
  const int rid = open(stores);
  json deep = 1;
  for (std::size_t i = 1; i < kStoreNestingLimit; ++i) deep = json::array({std::move(deep)});
  EXPECT_TRUE(stores.set(rid, "ok", deep).ok());
  // One array more than the limit leaves room for, refused at set and not at the save, which still
  // has to work afterwards.
  EXPECT_FALSE(stores.set(rid, "deep", json::array({deep})).ok());
  ASSERT_TRUE(stores.save(rid).ok());
  KeyValueStores next(data_);
  EXPECT_EQ(value(next, open(next), "ok"), deep);
}

TEST_F(KeyValueStoresTest, ConcurrentChangesAndSavesLoseNothing) {
  KeyValueStores stores(data_);
  const int rid = open(stores);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Each key names its thread and step, 0-0 to 3-24, so no write replaces another and 4
        // times 25 gives the 100 members expected below.
        const auto generation = stores.set(rid, std::to_string(t) + "-" + std::to_string(i), i);
        (void)stores.saveIfUnchanged(rid, generation.value());
        // Steps 0, 10 and 20 also save outright, so both ways of saving run against each other and
        // against set.
        if (i % 10 == 0) (void)stores.save(rid);
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // saveIfUnchanged skips the write when another thread has set something in between, so the last
  // changes may still be unsaved here.
  stores.saveAll();
  const auto saved = parseStoreFile(dir_.read("data/app.quorl.player/quorl-player-prefs.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size(), 100u);
  EXPECT_EQ(filesIn(data_), std::vector<std::string>{kPrefs});
}

}  // namespace
}  // namespace quorl
