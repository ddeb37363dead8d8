// The desktop stays awake while a track plays: the player asks the session manager of the test's
// bus not to suspend, and lets go when nothing is heard and when it exits.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "fake_session_manager.h"
#include "fixtures.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;
using fixtures::later;
using fixtures::playing;
using fixtures::waitUntil;
using fixtures::writeTone;

TEST(KeepAwake, PlayingHoldsOffSuspendUntilNothingIsHeardOrThePlayerExits) {
  FakeSessionManager manager;
  ASSERT_TRUE(manager.ownsName());
  const auto held = [&](std::size_t count) {
    return spinUntil([&] { return manager.held().size() == count; }, 20s);
  };
  writeTone("long.wav", 60);
  runPlayer([&](Page& page) {
    later({"queue", "long.wav"});
    ASSERT_TRUE(page.waitFor("window.player().names.length === 1"));
    EXPECT_TRUE(manager.held().empty()) << "a queued track that does not play holds nothing";

    later({"play", "long.wav"});
    ASSERT_TRUE(playing(page, "long.wav"));
    ASSERT_TRUE(held(1));
    const auto inhibitor = manager.held().begin()->second;
    EXPECT_EQ(inhibitor.app, "app.quorl.player");
    EXPECT_EQ(inhibitor.reason, "Playing music");
    // Suspend only: the screen may still blank and lock.
    EXPECT_EQ(inhibitor.flags, std::uint32_t{GTK_APPLICATION_INHIBIT_SUSPEND});

    later({"pause"});
    EXPECT_TRUE(waitUntil(page, "window.player().paused"));
    EXPECT_TRUE(held(0)) << "a pause lets go";
    later({"toggle"});
    ASSERT_TRUE(playing(page, "long.wav"));
    EXPECT_TRUE(held(1)) << "playing again asks again";
    later({"stop"});
    EXPECT_TRUE(held(0)) << "a stop lets go";
    later({"toggle"});
    ASSERT_TRUE(playing(page, "long.wav"));
    EXPECT_TRUE(held(1));
  });
  EXPECT_TRUE(held(0)) << "the player let go as it exited";
}

}  // namespace
}  // namespace quorl::e2e
