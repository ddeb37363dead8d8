/*
 * Runs two file listing requests against a real folder and checks what comes back. Both are
 * started before the main loop turns; the loop then delivers their parts to the send callback
 * until the second request reports its end. Afterwards the collected parts show the order of files
 * and requests, and the set of allowed paths shows which request widened the scope.
 */
#include "platform/gtk/files/file_listings.h"

#include <glib.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace quorl::gtk {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

TEST(FileListings, RequestsAreAnsweredInTurnOnTheMainThreadAndChosenFilesJoinTheScope) {
  TempDir dir;
  for (const char* name : {"A/2.wav", "A/10.wav", "A/1.wav", "B/x.wav"}) dir.file(name);

  std::vector<event::ListedFiles> parts;
  std::set<std::string> allowed;
  // allowPicked may be called away from the main thread, so the set it fills is locked. The parts
  // need no lock, as send is expected on the main thread, which sentOnMain checks.
  std::mutex allowing;
  GThread* const mainThread = g_thread_self();
  bool sentOnMain = true;
  {
    FileListings listings({
        .inScope = [](const std::string&) { return true; },
        .allowPicked =
            [&](const std::string& path) {
              const std::lock_guard lock(allowing);
              allowed.insert(path);
            },
        .trackPlaces =
            [](const std::vector<std::string>& paths, const std::function<bool()>&) {
              return std::vector<std::optional<TrackPlace>>(paths.size());
            },
        .send =
            [&](event::ListedFiles part) {
              sentOnMain = sentOnMain && g_thread_self() == mainThread;
              parts.push_back(std::move(part));
            },
    });
    listings.start({.listing = 7, .paths = {"A"}, .cwd = dir.path().string(), .picked = true});
    // Not picked, so its files must not be allowed. The missing path must not keep the request
    // from ending.
    listings.start({.listing = 8, .paths = {"B", "missing"}, .cwd = dir.path().string()});
    // A guard against a worker that never answers, not a measure of how soon it does.
    const auto giveUp = std::chrono::steady_clock::now() + 1min;
    const auto done = [&] {
      return !parts.empty() && parts.back().done && parts.back().listing == 8;
    };
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
      // Parts arrive through the default main context, so it has to be turned here. FALSE keeps
      // the call from blocking, so the time limit is still looked at when nothing arrives.
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    ASSERT_TRUE(done());
  }
  EXPECT_TRUE(sentOnMain);

  // Each request's parts in order, its last one done; the first request ended before the next.
  std::vector<std::pair<int, std::string>> names;
  std::vector<int> ends;
  for (const auto& part : parts) {
    for (const auto& file : part.files) names.emplace_back(part.listing, file.name);
    if (part.done) ends.push_back(part.listing);
  }
  // Numbers in names sort by value: "2.wav" comes before "10.wav", which plain text order would
  // reverse.
  EXPECT_EQ(names, (std::vector<std::pair<int, std::string>>{
                       {7, "1.wav"}, {7, "2.wav"}, {7, "10.wav"}, {8, "x.wav"}}));
  EXPECT_EQ(ends, (std::vector<int>{7, 8}));
  EXPECT_EQ(allowed, (std::set<std::string>{(dir / "A/1.wav").string(), (dir / "A/2.wav").string(),
                                            (dir / "A/10.wav").string()}));
}

}  // namespace
}  // namespace quorl::gtk
