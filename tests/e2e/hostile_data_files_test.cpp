// The player's data files when something other than the player put them there: a link to an
// endless device, a file far larger than any the player writes, a named pipe. The player starts
// with what it would have without them, reads within a bound, and the next save sets the file
// aside rather than losing it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "fixtures.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

namespace fs = std::filesystem;
using fixtures::dataFolder;
using fixtures::keptQueueFile;
using fixtures::later;
using fixtures::music;
using fixtures::player;
using fixtures::preferencesFile;
using fixtures::waitUntil;
using nlohmann::json;

// What this process holds in memory, in bytes, as the kernel counts it.
std::uint64_t residentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// The highest growth of this process's memory while it lives. A player reading without bound
// would take the machine's memory before any wait of the test ran out, so past `abortAt` the
// test process ends at once.
class MemoryWatch {
 public:
  explicit MemoryWatch(std::uint64_t abortAt) : base_(residentBytes()) {
    thread_ = std::thread([this, abortAt] {
      while (!done_) {
        const auto now = residentBytes();
        const auto grown = now > base_ ? now - base_ : 0;
        if (grown > peak_) peak_ = grown;
        if (grown > abortAt) {
          std::cerr << "the player's memory grew by " << (grown >> 20) << " MB; ending the test\n";
          std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~MemoryWatch() {
    done_ = true;
    thread_.join();
  }
  std::uint64_t peak() const { return peak_; }

 private:
  const std::uint64_t base_;
  std::atomic<std::uint64_t> peak_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Far less than reading without bound takes, far more than a start of the player after the first
// adds under the sanitizers.
constexpr std::uint64_t kMemoryBound = std::uint64_t{1} << 30;

struct Hostile {
  const char* name;
  std::function<void(const fs::path&)> place;
  // Whether what was set aside is still what was placed.
  std::function<bool(const fs::path&)> same;
};

const Hostile kHostile[] = {
    {"a link to an endless device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
     [](const fs::path& aside) {
       return fs::is_symlink(aside) && fs::read_symlink(aside) == "/dev/zero";
     }},
    {"a file of 300 MB",
     [](const fs::path& at) {
       std::ofstream(at, std::ios::binary).put('{');
       fs::resize_file(at, std::uint64_t{300} << 20);
     },
     [](const fs::path& aside) {
       return fs::is_regular_file(fs::symlink_status(aside)) &&
              fs::file_size(aside) == std::uint64_t{300} << 20;
     }},
    {"a named pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
     [](const fs::path& aside) { return fs::status(aside).type() == fs::file_type::fifo; }},
};

// The file's JSON once the player has written it; the test must not read the hostile one itself.
json storedJson(const fs::path& file) {
  const auto status = fs::symlink_status(file);
  if (!fs::is_regular_file(status) || fs::file_size(file) > (1 << 20)) return json();
  return json::parse(fixtures::readFile(file), nullptr, false);
}

fs::path asideOf(const fs::path& file) {
  auto aside = file;
  aside += ".damaged";
  return aside;
}

TEST(HostileDataFiles, ThePlayerStartsWithinABoundAndTheNextSaveSetsThemAside) {
  fixtures::writeTone("b.wav", 5);
  // The first start of the player in a process takes what later ones reuse.
  runPlayer(
      [](Page& page) { ASSERT_TRUE(page.waitFor("document.documentElement.dataset.theme")); });
  for (const auto& hostile : kHostile) {
    SCOPED_TRACE(hostile.name);
    {
      SCOPED_TRACE("the preferences");
      fs::remove_all(dataFolder());
      fs::create_directories(dataFolder());
      hostile.place(preferencesFile());
      MemoryWatch memory(std::uint64_t{2} << 30);
      runPlayer([&](Page& page) {
        ASSERT_TRUE(page.waitFor("document.documentElement.dataset.theme === 'ambrix'"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(asideOf(preferencesFile()))))
            << "set aside before anything replaced it";
        ASSERT_TRUE(fixtures::chooseNativeTheme(page));
        EXPECT_TRUE(spinUntil(
            [] {
              const auto stored = storedJson(preferencesFile());
              return stored.is_object() && stored.contains("prefs") &&
                     stored["prefs"].value("theme", "") == "native";
            },
            std::chrono::seconds(20)));
      });
      EXPECT_TRUE(hostile.same(asideOf(preferencesFile())));
      EXPECT_LT(memory.peak(), kMemoryBound) << (memory.peak() >> 20) << " MB";
    }
    {
      SCOPED_TRACE("the kept queue");
      fs::remove_all(dataFolder());
      fs::create_directories(dataFolder());
      hostile.place(keptQueueFile());
      MemoryWatch memory(std::uint64_t{2} << 30);
      runPlayer([&](Page& page) {
        later({"queue", "b.wav"});
        ASSERT_TRUE(waitUntil(page, "window.player().names.length > 0"));
        EXPECT_EQ(player(page)["names"], json({"b.wav"}));
        EXPECT_TRUE(spinUntil(
            [] {
              const auto kept = storedJson(keptQueueFile());
              return kept.is_object() && kept.contains("queue") &&
                     kept["queue"]["paths"] == json({(music() / "b.wav").string()});
            },
            std::chrono::seconds(20)));
      });
      EXPECT_TRUE(hostile.same(asideOf(keptQueueFile())));
      EXPECT_LT(memory.peak(), kMemoryBound) << (memory.peak() >> 20) << " MB";
    }
  }
}

}  // namespace
}  // namespace quorl::e2e
