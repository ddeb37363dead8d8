// The engine's first-use costs paid as the player starts: with nothing named and nothing played,
// GStreamer and the plugins every track's pipeline needs are loaded by the time the page is up, so
// a launch's file waits on none of them.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "player_harness.h"

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;

bool pluginLoaded(const char* name) {
  GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), name);
  const bool loaded = plugin && gst_plugin_is_loaded(plugin);
  if (plugin) gst_object_unref(plugin);
  return loaded;
}

// Each test runs in a process of its own: nothing before the player loaded GStreamer here.
TEST(EngineWarmUp, GStreamerAndAPipelinesPluginsAreLoadedBeforeAnythingIsNamed) {
  ASSERT_FALSE(gst_is_initialized());
  runPlayer([](Page& page) {
    EXPECT_TRUE(spinUntil(
        [] {
          return gst_is_initialized() && pluginLoaded("playback") &&
                 pluginLoaded("typefindfunctions") && pluginLoaded("pulseaudio");
        },
        10s));
    // Nothing was loaded or played for it.
    EXPECT_EQ(page.eval("return window.player().event;"), nullptr);
  });
}

}  // namespace
}  // namespace quorl::e2e
