// The queue kept between runs: put back at the next start with its current entry and position,
// under this launch's own request; a kept file that is not one this player wrote is ignored.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "fixtures.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::dataFolder;
using fixtures::keptQueueFile;
using fixtures::later;
using fixtures::music;
using fixtures::player;
using fixtures::playing;
using fixtures::waitUntil;
using fixtures::writeTone;
using nlohmann::json;

// The kept queue as the file holds it; null while there is none.
json keptQueue() {
  const auto stored = json::parse(fixtures::readFile(keptQueueFile()), nullptr, false);
  return stored.is_object() && stored.contains("queue") ? stored["queue"] : json();
}

TEST(KeptQueue, ComesBackWhereItWasAndThisLaunchsFileJoinsIt) {
  for (const auto* name : {"a.wav", "b.wav", "song.wav"}) writeTone(name, 30);
  const auto path = [](const char* name) { return (music() / name).string(); };

  runPlayer([&](Page& page) {
    later({"queue", "a.wav", "b.wav"});
    later({"seek", "12", "b.wav"});
    ASSERT_TRUE(playing(page, "b.wav"));
    later({"pause"});
    ASSERT_TRUE(spinUntil(
        [&] {
          const auto kept = keptQueue();
          return kept.value("current", json()) == 1 && kept.value("position", 0.0) >= 12;
        },
        10s))
        << keptQueue().dump();
    EXPECT_EQ(keptQueue()["paths"], json({path("a.wav"), path("b.wav")}));
  });

  // A start with nothing to open: the queue as it was, the paused entry where it was left.
  runPlayer([&](Page& page) {
    ASSERT_TRUE(waitUntil(page, "window.player().current === 'b.wav'"));
    EXPECT_EQ(player(page)["names"], json({"a.wav", "b.wav"}));
    ASSERT_TRUE(waitUntil(page, "window.player().time >= 12"));
    EXPECT_TRUE(player(page)["paused"]);
  });

  // A file gone meanwhile is dropped; this launch's own file joins the queue and plays.
  fs::remove(music() / "a.wav");
  runPlayer(
      [&](Page& page) {
        ASSERT_TRUE(playing(page, "song.wav"));
        EXPECT_EQ(player(page)["names"], json({"b.wav", "song.wav"}));
        EXPECT_TRUE(spinUntil(
            [&] {
              return keptQueue()["paths"] == json({path("b.wav"), path("song.wav")});
            },
            10s))
            << keptQueue().dump();
      },
      {path("song.wav")});
}

TEST(KeptQueue, TurnedOffNothingComesBack) {
  writeTone("a.wav", 5);
  writeTone("b.wav", 5);
  runPlayer(
      [](Page& page) {
        later({"queue", "a.wav"});
        ASSERT_TRUE(spinUntil([] { return keptQueue()["paths"].size() == 1; }, 10s));
        page.eval("document.querySelector('[aria-label=\"Open preferences\"]').click();");
        ASSERT_TRUE(page.waitFor(R"((() => {
      const toggle = [...document.querySelectorAll(".settingsRow")]
        .find((row) => row.textContent.includes("Keep the queue"))
        ?.querySelector("button.toggle.on");
      toggle?.click();
      return Boolean(toggle);
    })())")) << "no switch to keep the queue";
        EXPECT_TRUE(spinUntil([] { return keptQueue()["paths"].empty(); }, 10s))
            << keptQueue().dump();
      });
  // Launch requests are applied after the kept queue is back: only this one's file is queued.
  runPlayer([](Page& page) { ASSERT_TRUE(playing(page, "b.wav")); },
            {(music() / "b.wav").string()});
  runPlayer([](Page& page) {
    later({"queue", "a.wav"});
    ASSERT_TRUE(waitUntil(page, "window.player().names.length === 1"));
    EXPECT_EQ(player(page)["names"], json({"a.wav"}));
  });
}

// Whatever the kept file holds, the player starts with an empty queue and this run's requests.
TEST(KeptQueue, AFileThatIsNotAKeptQueueIsIgnored) {
  writeTone("b.wav", 5);
  // Audio files that exist but lie outside what the player may read: a hidden folder in the home
  // folder, and a folder outside it.
  const auto hidden = fixtures::home() / ".private" / "x.wav";
  fs::create_directories(hidden.parent_path());
  fixtures::writeFile(hidden, fixtures::wavTone(1));
  const fs::path outside =
      fs::temp_directory_path() / ("quorl-outside-" + std::to_string(::getpid()));
  fs::create_directories(outside);
  fixtures::writeFile(outside / "y.wav", fixtures::wavTone(1));

  json many = json::array();
  for (int i = 0; i < 200'000; ++i)
    many.push_back((music() / ("n" + std::to_string(i) + ".wav")).string());
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"text cut off", R"({"queue": {"paths": ["/)"},
      {"nesting a hundred thousand deep", std::string(100'000, '[') + std::string(100'000, ']')},
      {"two hundred thousand entries",
       json{{"queue", {{"paths", many}, {"current", 0}, {"position", 0}}}}.dump()},
      {"paths outside what the player may read",
       json{{"queue",
             {{"paths", {hidden.string(), (outside / "y.wav").string()}},
              {"current", 1},
              {"position", 0}}}}
           .dump()},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    fs::create_directories(dataFolder());
    fixtures::writeFile(keptQueueFile(), text);
    runPlayer([](Page& page) {
      later({"queue", "b.wav"});
      ASSERT_TRUE(waitUntil(page, "window.player().names.length > 0"));
      EXPECT_EQ(player(page)["names"], json({"b.wav"}));
    });
  }
  fs::remove_all(outside);
}

}  // namespace
}  // namespace quorl::e2e
