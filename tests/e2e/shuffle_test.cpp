// Shuffle in the real program: the switch beside the transport turns it on, next then visits each
// entry of the queue once a round, and the choice is kept for the next start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;
using fixtures::later;
using fixtures::player;
using fixtures::playing;
using fixtures::storedPreferences;
using fixtures::waitUntil;
using nlohmann::json;

const char* const kSwitchPressed =
    "document.querySelector('.shuffleButton').getAttribute('aria-pressed')";

TEST(Shuffle, TheSwitchPlaysEachEntryOnceARoundAndIsKeptForTheNextStart) {
  const std::vector<std::string> names = {"one.wav", "two.wav", "three.wav", "four.wav",
                                          "five.wav"};
  for (const auto& name : names) fixtures::writeTone(name, 30);
  runPlayer([&](Page& page) {
    std::vector<std::string> queue = {"queue"};
    queue.insert(queue.end(), names.begin(), names.end());
    later(queue);
    ASSERT_TRUE(page.waitFor("window.player().names.length === 5"));
    EXPECT_EQ(page.eval("return " + std::string(kSwitchPressed) + ";"), "false");

    // Chance in the page takes its first choice from here on, so the order is known: from one,
    // three, four, five, two; and the next round opens with three. (The queue's identifiers,
    // which also use chance, are made by now.)
    page.eval("Math.random = () => 0;");
    page.eval("window.click('.shuffleButton');");
    ASSERT_TRUE(page.waitFor(std::string(kSwitchPressed) + " === 'true'"));
    EXPECT_TRUE(spinUntil([] { return storedPreferences().value("shuffle", false); }, 10s));

    page.eval("window.click('.playButton');");
    ASSERT_TRUE(playing(page, "one.wav"));
    std::vector<std::string> played = {"one.wav"};
    for (int step = 0; step < 5; ++step) {
      const auto before = json(played.back()).dump();
      page.eval("window.click(\"[aria-label='Next track']\");");
      ASSERT_TRUE(waitUntil(page, "window.player().current !== " + before));
      played.push_back(player(page)["current"].get<std::string>());
      ASSERT_TRUE(playing(page, played.back()));
    }
    EXPECT_EQ(played, (std::vector<std::string>{"one.wav", "three.wav", "four.wav", "five.wav",
                                                "two.wav", "three.wav"}));

    page.screenshot("shuffle-ambrix");
    ASSERT_TRUE(fixtures::chooseNativeTheme(page));
    EXPECT_TRUE(page.waitFor("!document.querySelector('.settingsPanel')"));
    page.screenshot("shuffle-native");
  });

  runPlayer([](Page& page) {
    EXPECT_TRUE(page.waitFor(std::string(kSwitchPressed) + " === 'true'"))
        << "shuffle was not kept for the next start";
  });
}

}  // namespace
}  // namespace quorl::e2e
