/*
 * Checks how a command line becomes a CliRequest, by two routes, and how that is written as JSON.
 * initialCliRequest drops the first argument and reads this process's working directory;
 * forwardedCliRequest keeps the first argument and is handed the directory. Both replace bytes in
 * an argument that are not UTF-8, but they treat such a directory differently.
 */
#include "lib/launch_request.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace quorl {

// gtest finds this by argument-dependent lookup, so it has to stand in the request's namespace and
// not in the unnamed one below.
void PrintTo(const CliRequest& request, std::ostream* out) {
  *out << nlohmann::ordered_json(request).dump();
}

namespace {

using testing::TempDir;

// The replacement character U+FFFD in UTF-8. As a macro for a literal it joins the string literals
// beside it.
#define FFFD "\xEF\xBF\xBD"

// Changes the working directory for one test and goes back afterwards.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& to)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  // chdir reports failure through its result, which is dropped here; an exception must not leave a
  // destructor.
  ~WorkingDirectory() { (void)::chdir(previous_.c_str()); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

TEST(InitialCliRequest, DropsOnlyTheProgramPath) {
  struct Case {
    const char* name;
    std::vector<std::string> processArgs;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"no arguments", {"/usr/bin/quorl-player"}, {}},
      {"no program path either", {}, {}},
      {"verb and file", {"quorl-player", "play", "song.mp3"}, {"play", "song.mp3"}},
      {"first element dropped whatever it is", {"song.mp3", "next"}, {"next"}},
      {"empty argument stays in its place", {"q", "a.mp3", "", "b.mp3"}, {"a.mp3", "", "b.mp3"}},
      {"argument that is not UTF-8", {"q", "caf\xE9.mp3"}, {"caf" FFFD ".mp3"}},
  };
  const std::string cwd = std::filesystem::current_path().string();
  for (const auto& c : cases) {
    const CliRequest request = initialCliRequest(c.processArgs);
    EXPECT_EQ(request.args, c.args) << c.name;
    EXPECT_EQ(request.cwd, cwd) << c.name;
  }
}

TEST(InitialCliRequest, ReadsTheWorkingDirectoryAtEachCall) {
  TempDir dir;
  // Longer than the first buffer tried, so the buffer has to grow.
  const std::string longName(120, 'd');
  const auto deep = dir.dir(longName + "/" + longName + "/" + longName);
  const auto notUtf8 = dir.dir("caf\xE9");
  const auto removed = dir.dir("removed");

  {
    WorkingDirectory in(deep);
    EXPECT_EQ(initialCliRequest({"q"}).cwd, deep.string());
  }
  {
    WorkingDirectory in(notUtf8);
    EXPECT_EQ(initialCliRequest({"q"}).cwd, dir.path().string() + "/caf" FFFD);
  }
  {
    WorkingDirectory in(removed);
    // The process still stands in the folder being removed, so its path can no longer be read. The
    // request falls back to "." and keeps its arguments.
    std::filesystem::remove(removed);
    const CliRequest request = initialCliRequest({"q", "next"});
    EXPECT_EQ(request.cwd, ".");
    EXPECT_EQ(request.args, std::vector<std::string>{"next"});
  }
}

TEST(ForwardedCliRequest, KeepsTheProgramPathAndRefusesAWorkingDirectoryThatIsNotUtf8) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string cwd;
    CliRequest request;
  };
  // A directory that is not UTF-8 becomes empty here, the same as one that was not read, whereas
  // initialCliRequest keeps it with the bad byte replaced.
  const std::vector<Case> cases = {
      {"verb",
       {"/usr/bin/quorl-player", "next"},
       "/home/u",
       {{"/usr/bin/quorl-player", "next"}, "/home/u"}},
      {"no arguments", {"/usr/bin/quorl-player"}, "/", {{"/usr/bin/quorl-player"}, "/"}},
      {"empty argument stays", {"q", "", "a.mp3"}, "/x", {{"q", "", "a.mp3"}, "/x"}},
      {"argument that is not UTF-8", {"q", "\xFF.mp3"}, "/x", {{"q", FFFD ".mp3"}, "/x"}},
      {"working directory that is not UTF-8", {"q"}, "/caf\xE9", {{"q"}, ""}},
      {"working directory unread", {"q"}, "", {{"q"}, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(forwardedCliRequest(c.args, c.cwd), c.request) << c.name;
}

TEST(CliRequestJson, WritesArgsBeforeCwd) {
  const nlohmann::ordered_json json = CliRequest{{"play", "", "a.mp3"}, "/home/u"};
  EXPECT_EQ(json.dump(), R"({"args":["play","","a.mp3"],"cwd":"/home/u"})");
  // A default request still writes both members, as an empty array and an empty string, not null.
  const nlohmann::ordered_json empty = CliRequest{};
  EXPECT_EQ(empty.dump(), R"({"args":[],"cwd":""})");
}

}  // namespace
}  // namespace quorl
