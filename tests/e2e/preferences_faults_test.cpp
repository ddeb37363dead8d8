// The files the player keeps when things go wrong around it: the player killed in the middle of
// its saves of the preferences or the queue, a data folder that takes no writes. Each file is
// always a whole record, and the player carries on.
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "platform/gtk/glib/gobject_ptr.h"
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

// A step of the store's atomic save, as inotify shows it on the data folder: the temporary file
// beside the record opened (and truncated), written, closed after its flush, then renamed over
// the record.
struct SaveStep {
  const char* name;
  std::uint32_t mask;
  bool onTemporary;
};

constexpr SaveStep kOpened{"the temporary file opened", IN_OPEN, true};
constexpr SaveStep kWritten{"the temporary file written", IN_MODIFY, true};
constexpr SaveStep kClosed{"the temporary file closed after writing", IN_CLOSE_WRITE, true};
constexpr SaveStep kRenamed{"the temporary file renamed over the record", IN_MOVED_TO, false};

// Follows the saves of a kept file step by step; saves are counted from 1 by the opening of
// their temporary file.
class SaveWatch {
 public:
  explicit SaveWatch(const fs::path& file)
      : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
        record_(file.filename().string()),
        temporary_("." + record_ + ".tmp") {
    ::inotify_add_watch(fd_, file.parent_path().c_str(),
                        kOpened.mask | kWritten.mask | kClosed.mask | kRenamed.mask);
  }
  ~SaveWatch() { ::close(fd_); }
  SaveWatch(const SaveWatch&) = delete;
  SaveWatch& operator=(const SaveWatch&) = delete;

  // Returns as soon as `step` of save number `save` has happened, so that the caller acts before
  // the saving thread gets much further; false when it did not within `timeout`.
  bool waitFor(const SaveStep& step, int save, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      for (; !events_.empty(); events_.pop_front()) {
        const auto& [mask, name] = events_.front();
        const bool temporary = name == temporary_;
        if (!temporary && name != record_) continue;
        if (temporary && (mask & IN_OPEN)) ++saves_;
        if (saves_ == save && temporary == step.onTemporary && (mask & step.mask)) {
          events_.pop_front();
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd waiting{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) != 1)
        return false;
      alignas(inotify_event) char buffer[4096];
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        events_.emplace_back(event->mask, event->len > 0 ? event->name : "");
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
  std::string record_;
  std::string temporary_;
  std::deque<std::pair<std::uint32_t, std::string>> events_;
  int saves_ = 0;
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

// A file the player keeps, as the kill test drives and reads it. Every launch changes it to a
// record marked by a number no earlier launch used, so the record left after a kill tells whether
// the save it interrupted had landed.
struct KeptRecord {
  fs::path file;  // under the test's own data folder
  int seedMark;   // the mark of the record in place before the first start
  std::function<void(const fs::path& file, int mark)> write;
  std::function<std::vector<std::string>(int mark)> launch;
  // The mark of a whole record; a failure saying why the text is not one.
  std::function<::testing::AssertionResult(const std::string& text, int& mark)> read;
};

const KeptRecord kPreferences{
    preferencesFile(), 85, [](const fs::path& file, int mark) { writeRecord(file, mark / 100.0); },
    [](int mark) {
      return std::vector<std::string>{"volume", std::to_string(mark)};
    },
    [](const std::string& text, int& mark) {
      double volume = 0;
      auto whole = wholeRecord(text, volume);
      mark = static_cast<int>(std::lround(volume * 100));
      return whole;
    }};

// The queue's mark is the number in the name of its last entry, "track-N.wav", a file each launch
// queues.
std::string trackName(int mark) { return "track-" + std::to_string(mark) + ".wav"; }

const KeptRecord kQueue{
    fixtures::keptQueueFile(), 0,
    [](const fs::path& file, int mark) {
      fixtures::writeFile(file, json{{"queue",
                                      {{"paths", {(fixtures::music() / trackName(mark)).string()}},
                                       {"current", 0},
                                       {"position", 0}}}}
                                    .dump());
    },
    [](int mark) {
      return std::vector<std::string>{"queue", trackName(mark)};
    },
    [](const std::string& text, int& mark) {
      const auto stored = json::parse(text, nullptr, false);
      const auto* paths = stored.is_object() && stored.contains("queue") &&
                                  stored["queue"].is_object() && stored["queue"].contains("paths")
                              ? &stored["queue"]["paths"]
                              : nullptr;
      if (!paths || !paths->is_array() || paths->empty() || !paths->back().is_string())
        return ::testing::AssertionFailure() << "not a kept queue: '" << text << "'";
      const auto name = fs::path(paths->back().get<std::string>()).filename().string();
      if (std::sscanf(name.c_str(), "track-%d.wav", &mark) != 1)
        return ::testing::AssertionFailure() << "no track last in '" << text << "'";
      return ::testing::AssertionSuccess();
    }};

// Where a player is killed: at a step of its first save (the change it was started with) or of its
// second (the change a later launch makes once the first save is in place).
struct KillPoint {
  SaveStep step;
  int save;
};

// What a kill at each point left, for the log: the record before the save or the one it wrote.
struct KillOutcome {
  KillPoint point;
  bool landed;
};

// Players killed one after another with their own bus and data folder, each at one of `points`;
// after each kill the file is read as a later start would.
void killPlayersDuringSaves(const KeptRecord& record, int slot,
                            const std::vector<KillPoint>& points,
                            std::vector<KillOutcome>& outcomes) {
  const PrivateBus bus;
  const auto home = fixtures::home() / ("slot-" + std::to_string(slot));
  const auto file = home / "data" / record.file.lexically_relative(g_get_user_data_dir());
  record.write(file, record.seedMark);
  char** environment = g_get_environ();
  environment =
      g_environ_setenv(environment, "DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
  environment = g_environ_setenv(environment, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
  environment = g_environ_setenv(environment, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
  const gtk::GStrvPtr owned(environment);
  const std::string cwd = fixtures::music().string();
  const auto start = [&](int mark) { return spawnPlayer(record.launch(mark), cwd, environment); };
  // Killed processes are reaped here, off the main loop, since several slots run at once.
  const auto reap = [](GPid pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
    return status;
  };

  int mark = 10;
  int stored = record.seedMark;
  for (const auto& point : points) {
    const std::string where = "slot " + std::to_string(slot) + ", killed at " + point.step.name +
                              " of save " + std::to_string(point.save);
    SaveWatch saves(file);
    std::vector<GPid> players = {start(++mark)};
    int before = stored;
    int sent = mark;
    bool reached = true;
    if (point.save == 2) {
      // The page takes launches once it is up, which its first save shows.
      reached = saves.waitFor(kRenamed, 1, 60s);
      before = sent;
      players.push_back(start(++mark));
      sent = mark;
    }
    reached = reached && saves.waitFor(point.step, point.save, 60s);
    // A launch that found the player gone would become the player itself: it goes the same way.
    for (const GPid pid : players) ::kill(pid, SIGKILL);
    const int status = reap(players.front());
    for (std::size_t i = 1; i < players.size(); ++i) reap(players[i]);
    if (!reached) {
      ADD_FAILURE() << where << ": the save never came that far";
      return;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << where << ": the player ended first";

    const auto text = fixtures::readFile(file);
    const auto whole = record.read(text, stored);
    if (!whole || (stored != before && stored != sent)) {
      ADD_FAILURE() << where << ": " << whole.message() << "\nthe file holds '" << text
                    << "', where it held the record marked " << before << " and the save wrote "
                    << sent;
      return;
    }
    outcomes.push_back({point, stored == sent});
  }
}

// Each kill is planned for a step of the store's atomic save, of the first save after a start or of
// a later one, `timesEach` times; two players run side by side, each with its own bus and data
// folder. The log says which record each kill left.
void killDuringEverySaveStep(const KeptRecord& record, int timesEach) {
  constexpr int kSlots = 2;
  std::vector<std::vector<KillPoint>> plans(kSlots);
  int next = 0;
  for (int time = 0; time < timesEach; ++time) {
    for (const auto& step : {kOpened, kWritten, kClosed, kRenamed}) {
      for (const int save : {1, 2}) plans[next++ % kSlots].push_back({step, save});
    }
  }
  std::vector<std::vector<KillOutcome>> outcomes(kSlots);
  std::vector<std::thread> slots;
  for (int slot = 0; slot < kSlots; ++slot) {
    slots.emplace_back(killPlayersDuringSaves, std::cref(record), slot, std::cref(plans[slot]),
                       std::ref(outcomes[slot]));
  }
  for (auto& slot : slots) slot.join();
  for (const auto& slot : outcomes) {
    for (const auto& [point, landed] : slot) {
      std::cout << "killed at " << point.step.name << " of save " << point.save << ": "
                << (landed ? "the new record was in place" : "the record before it was kept")
                << "\n";
    }
  }
}

// The player is killed outright just after each step of the store's atomic save. inotify tells of
// a step once it is done, so a kill lands a moment after it, often before the next (the flush
// after writing takes longer than the notice). What a later start reads is the record before the
// save or after it, never an empty or a partial file. Each kill costs a start of the player, page
// and all.
TEST(PreferencesFaults, AKilledPlayerLeavesAWholeRecordEveryTime) {
  killDuringEverySaveStep(kPreferences, 2);
}

// The queue is kept by the same store: once through every step shows it is saved the same way.
TEST(KeptQueueFaults, AKilledPlayerLeavesAWholeQueueEveryTime) {
  for (int mark = 0; mark <= 20; ++mark) {
    fixtures::writeFile(fixtures::music() / trackName(mark), fixtures::wavTone(1));
  }
  killDuringEverySaveStep(kQueue, 1);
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

// No room for another file at all: a small file system over the folder whose every inode is
// taken, so even an empty file cannot be made. Only root may mount one.
class NoRoomForAnyFile : public StorageFault {
 public:
  NoRoomForAnyFile() {
    if (::geteuid() != 0) {
      reason = "only root can mount a file system to fill";
      return;
    }
    small_.emplace("quorl-no-inodes", "tmpfs", 0, "size=256k,nr_inodes=8");
    reason = small_->failure();
    for (int file = 0; !reason; ++file) {
      if (!std::ofstream(dataFolder() / ("filler-" + std::to_string(file)))) break;
    }
  }

 private:
  std::optional<MountOverDataFolder> small_;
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
    ::testing::Values(
        FaultCase{"ReadOnlyFolder", [] { return std::make_unique<ReadOnlyFolder>(); }},
        FaultCase{"FullDisk", [] { return std::make_unique<FullDisk>(); }},
        FaultCase{"NoRoomForAnyFile", [] { return std::make_unique<NoRoomForAnyFile>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorl::e2e
