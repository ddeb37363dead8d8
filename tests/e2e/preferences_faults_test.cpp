// The preferences file when things go wrong around the player: the player killed in the middle of
// its saves, a data folder that takes no writes. The file is always a whole record, and the
// player carries on.
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "platform/gtk/gobject_ptr.h"
#include "player_harness.h"
#include "sound.h"

namespace quorl::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::later;
using fixtures::preferencesFile;
using nlohmann::json;

using fixtures::dataFolder;

const std::vector<std::string> kPreferenceKeys = {"theme", "reduceMotion", "visualizerMode",
                                                  "volume", "purrBetweenSongs"};

void writeRecord(const fs::path& file, double volume) {
  fixtures::writeFile(file, json{{"prefs",
                                  {{"theme", "ambrix"},
                                   {"reduceMotion", false},
                                   {"visualizerMode", "spectrum"},
                                   {"volume", volume},
                                   {"purrBetweenSongs", false}}}}
                                .dump(2));
}

// The file as a whole record: it parses, is an object and holds every preference; its volume.
::testing::AssertionResult wholeRecord(const std::string& text, double& volume) {
  const auto stored = json::parse(text, nullptr, false);
  if (!stored.is_object() || !stored.contains("prefs") || !stored["prefs"].is_object())
    return ::testing::AssertionFailure() << "not a record: '" << text << "'";
  for (const auto& key : kPreferenceKeys) {
    if (!stored["prefs"].contains(key))
      return ::testing::AssertionFailure() << "no " << key << " in '" << text << "'";
  }
  volume = stored["prefs"]["volume"].get<double>();
  return ::testing::AssertionSuccess();
}

// Sees each save of a preferences file begin: the store opens its temporary file beside it.
class SaveWatch {
 public:
  explicit SaveWatch(const fs::path& file)
      : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
        temporary_("." + file.filename().string() + ".tmp") {
    ::inotify_add_watch(fd_, file.parent_path().c_str(), IN_OPEN);
  }
  ~SaveWatch() { ::close(fd_); }
  SaveWatch(const SaveWatch&) = delete;
  SaveWatch& operator=(const SaveWatch&) = delete;

  // Waits until `count` more saves have begun; false when they did not within `timeout`.
  bool waitForSaves(int count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (count > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd waiting{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) != 1)
        return false;
      alignas(inotify_event) char buffer[4096];
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && temporary_ == event->name) --count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return true;
  }

 private:
  int fd_;
  std::string temporary_;
};

// A session bus of its own, so that a player started on it is the only one there and takes the
// later launches made on it, whatever runs on other buses.
class PrivateBus {
 public:
  PrivateBus() {
    const auto [pid, out] =
        spawnPiped({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    pid_ = pid;
    if (pid_ == 0) return;
    for (char c; ::read(out, &c, 1) == 1 && c != '\n';) address_ += c;
    ::close(out);
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  GPid pid_ = 0;
  std::string address_;
};

// Players killed one after another with their own bus and data folder. `kills` times: a player
// started with a volume change, a burst of later launches changing it again, and a kill -9 at a
// moment picked at random during the burst; then the file is read as a later start would.
void killPlayersDuringSaves(int slot, int kills) {
  const PrivateBus bus;
  const auto home = fixtures::home() / ("slot-" + std::to_string(slot));
  const auto file = home / "data" / preferencesFile().lexically_relative(g_get_user_data_dir());
  writeRecord(file, 0.85);
  char** environment = g_get_environ();
  environment =
      g_environ_setenv(environment, "DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
  environment = g_environ_setenv(environment, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
  environment = g_environ_setenv(environment, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
  const gtk::GStrvPtr owned(environment);
  const std::string cwd = fixtures::music().string();
  const auto start = [&](int volume) {
    return spawnPlayer({"volume", std::to_string(volume)}, cwd, environment);
  };
  // Killed processes are reaped here, off the main loop, since several slots run at once.
  const auto reap = [](GPid pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
    return status;
  };

  std::mt19937 random(std::random_device{}());
  const auto between = [&](int least, int most) {
    return std::uniform_int_distribution<int>(least, most)(random);
  };
  constexpr int kChangesPerBurst = 4;
  double stored = 0.85;
  for (int kill = 0; kill < kills; ++kill) {
    // Volumes the file may hold once the player is gone: the one before, or one of those sent.
    std::set<double> written = {stored};
    SaveWatch saves(file);
    const int first = between(2, 99);
    written.insert(first / 100.0);
    const GPid player = start(first);
    // The page is up and takes requests once it saves the volume it was started with.
    if (!saves.waitForSaves(1, 60s)) {
      ::kill(player, SIGKILL);
      reap(player);
      ADD_FAILURE() << "slot " << slot << ", kill " << kill << ": the player never saved";
      return;
    }
    std::vector<GPid> launches;
    for (int change = 0; change < kChangesPerBurst; ++change) {
      const int volume = between(2, 99);
      written.insert(volume / 100.0);
      launches.push_back(start(volume));
    }
    // Half the kills come just after a save of the burst has begun, when the file is most at
    // risk; the others at any moment of the burst. These waits pick the moment at random.
    if (kill % 2 == 0 && saves.waitForSaves(between(1, kChangesPerBurst), 10s)) {
      std::this_thread::sleep_for(std::chrono::microseconds(between(0, 400)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(between(0, 150)));
    }
    ::kill(player, SIGKILL);
    // A launch that found the player gone would become the player itself: it goes the same way.
    for (const GPid launch : launches) ::kill(launch, SIGKILL);
    const int status = reap(player);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the player ended first";
    for (const GPid launch : launches) reap(launch);

    const auto text = fixtures::readFile(file);
    if (!wholeRecord(text, stored) || !written.contains(stored)) {
      ADD_FAILURE() << "slot " << slot << ", kill " << kill << ": "
                    << wholeRecord(text, stored).message() << "\nthe file holds '" << text << "'";
      return;
    }
  }
}

// The player is killed outright again and again while later launches change the volume: at any
// moment, a save may be half done. What a later start reads is the record before the save or
// after it, never an empty or a partial file. Each kill costs a start of the player, page and
// all: two run side by side, each with its own bus and data folder.
TEST(PreferencesFaults, AKilledPlayerLeavesAWholeRecordEveryTime) {
  constexpr int kSlots = 2;
  constexpr int kKills = 100;
  std::vector<std::thread> slots;
  for (int slot = 0; slot < kSlots; ++slot) {
    const int kills = kKills / kSlots + (slot < kKills % kSlots ? 1 : 0);
    slots.emplace_back(killPlayersDuringSaves, slot, kills);
  }
  for (auto& slot : slots) slot.join();
}

// A fault that keeps the data folder from taking the preferences file; it lasts while the object
// lives. `reason` says why it could not be brought about here, when it could not.
class StorageFault {
 public:
  virtual ~StorageFault() = default;
  std::optional<std::string> reason;
};

// A file system mounted over the data folder for as long as it lives.
class MountOverDataFolder {
 public:
  MountOverDataFolder(const char* source, const char* type, unsigned long flags,
                      const char* options)
      : mounted_(::mount(source, dataFolder().c_str(), type, flags, options) == 0),
        error_(mounted_ ? 0 : errno) {}
  ~MountOverDataFolder() {
    if (mounted_) ::umount2(dataFolder().c_str(), MNT_DETACH);
  }
  MountOverDataFolder(const MountOverDataFolder&) = delete;
  MountOverDataFolder& operator=(const MountOverDataFolder&) = delete;

  std::optional<std::string> failure() const {
    if (mounted_) return std::nullopt;
    return std::string("cannot mount over the data folder: ") + std::strerror(error_);
  }

 private:
  bool mounted_;
  int error_;
};

// Read-only: permission bits for a user; root writes whatever they say, so for root the folder
// is bound over itself, then made read-only.
class ReadOnlyFolder : public StorageFault {
 public:
  ReadOnlyFolder() {
    if (::geteuid() != 0) {
      fs::permissions(dataFolder(), kWrite, fs::perm_options::remove);
      byPermissions_ = true;
      return;
    }
    bound_.emplace(dataFolder().c_str(), nullptr, MS_BIND, nullptr);
    reason = bound_->failure();
    if (!reason && ::mount(nullptr, dataFolder().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr) != 0) {
      reason = std::string("cannot make the bound folder read-only: ") + std::strerror(errno);
    }
  }
  ~ReadOnlyFolder() override {
    if (byPermissions_) fs::permissions(dataFolder(), kWrite, fs::perm_options::add);
  }

 private:
  static constexpr auto kWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  bool byPermissions_ = false;
  std::optional<MountOverDataFolder> bound_;
};

// A full disk: a small file system over the folder, filled up. Only root may mount one.
class FullDisk : public StorageFault {
 public:
  FullDisk() {
    if (::geteuid() != 0) {
      reason = "only root can mount a file system to fill";
      return;
    }
    small_.emplace("quorl-full", "tmpfs", 0, "size=256k");
    reason = small_->failure();
    if (reason) return;
    std::ofstream filler(dataFolder() / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
  }

 private:
  std::optional<MountOverDataFolder> small_;
};

// No room for any file's contents, for any user: the file size limit at nothing. Only this
// process's writes are limited, and the store service writes in it.
class NoRoom : public StorageFault {
 public:
  NoRoom() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Writing past the limit fails the write rather than ending the process.
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  ~NoRoom() override {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

struct FaultCase {
  const char* name;
  std::function<std::unique_ptr<StorageFault>()> begin;
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class PreferencesStorageFaults : public ::testing::TestWithParam<FaultCase> {};

// While the fault lasts, a change shows in the page but its save fails, the file stays as it was,
// and music plays; nothing else reaches the page (the harness fails the test on any error the
// page reports). The first change after the fault is gone lands in the file.
TEST_P(PreferencesStorageFaults, ThePlayerCarriesOnAndTheNextChangeAfterwardsLands) {
  writeRecord(preferencesFile(), 0.85);
  fixtures::writeTone("tone.wav", 30);
  const auto before = fixtures::readFile(preferencesFile());
  runPlayer([&](Page& page) {
    ASSERT_TRUE(page.waitFor("document.documentElement.hasAttribute('data-theme')"));
    {
      const auto fault = GetParam().begin();
      if (fault->reason) GTEST_SKIP() << *fault->reason;

      later({"volume", "40"});
      EXPECT_TRUE(fixtures::waitUntil(page, "window.player().slider === '0.4'"));
      // The store service runs its operations in order: this save comes after the page's own.
      const auto opened =
          fixtures::invoke(page, "store|load",
                           json{{"path", preferencesFile().filename().string()},
                                {"options", {{"autoSave", true}, {"defaults", json::object()}}}}
                               .dump());
      ASSERT_EQ(opened["ok"], true) << opened.dump();
      const auto saved =
          fixtures::invoke(page, "store|save", json{{"rid", opened["value"]}}.dump());
      EXPECT_EQ(saved["ok"], false) << saved.dump();

      later({"tone.wav"});
      EXPECT_TRUE(fixtures::playing(page, "tone.wav"));
      EXPECT_TRUE(sound::listenFor(sound::toneOver(0.01)));
    }
    EXPECT_EQ(fixtures::readFile(preferencesFile()), before);

    later({"volume", "60"});
    double volume = 0;
    EXPECT_TRUE(spinUntil(
        [&] { return wholeRecord(fixtures::readFile(preferencesFile()), volume) && volume == 0.6; },
        10s))
        << fixtures::readFile(preferencesFile());
  });
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PreferencesStorageFaults,
    ::testing::Values(FaultCase{"ReadOnlyFolder",
                                [] { return std::make_unique<ReadOnlyFolder>(); }},
                      FaultCase{"FullDisk", [] { return std::make_unique<FullDisk>(); }},
                      FaultCase{"NoRoomForAnyFile", [] { return std::make_unique<NoRoom>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorl::e2e
