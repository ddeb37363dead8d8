// A call whose arguments nest deeper than the host accepts, or grow past what it can hold once
// shared parts are written out, is refused by the page's call script before it is posted: posting
// one nested some thousands deep would take the web process down, and the other the host.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "lib/bridge_commands.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

using nlohmann::json;

// The outcome of a call whose arguments are an array nested `depth` deep, made in a page that
// must still be the same page afterwards.
json callNested(Page& page, std::size_t depth, const std::string& shape) {
  return page.eval("const depth = " + std::to_string(depth) + ";" + shape + R"js(
    try {
      await window.__QUORL_IPC__.invoke('no_such_command', args);
      return {ok: true};
    } catch (e) {
      return {ok: false, error: String(e?.message ?? e)};
    }
  )js");
}

TEST(DeepArguments, TheCallScriptRefusesWhatTheHostWouldAndTheWebProcessLives) {
  const auto limit = command::kArgumentNestingLimit;
  // Each nests `depth` deep, the top level counting as 1.
  const std::string chain = R"js(
    let args = {};
    for (let i = 1; i < depth; i++) args = {inner: args};
  )js";
  // Every level holds the one below it twice: measured level by level, not path by path, which
  // would double at each level.
  const std::string shared = R"js(
    let args = [];
    for (let i = 1; i < depth; i++) args = [args, args];
  )js";
  const std::string cycle = R"js(
    const args = {};
    let inner = args;
    for (let i = 1; i < depth; i++) inner = inner.inner = {};
    inner.back = args;
  )js";
  runPlayer([&](Page& page) {
    page.eval("window.samePage = true;");
    struct Case {
      const char* what;
      std::size_t depth;
      const std::string& shape;
      bool refusedByThePage;
    };
    const std::vector<Case> cases = {
        {"30,000 deep", 30000, chain, true},
        {"one deeper than the host's limit", limit + 1, chain, true},
        {"at the host's limit", limit, chain, false},
        {"shared parts one deeper than the limit", limit + 1, shared, true},
        // Within the depth, but some 2^60 values once each shared part is written out.
        {"shared parts that double sixty times", 60, shared, true},
        {"shared parts that double ten times", 10, shared, false},
        {"a cycle", 3, cycle, true},
    };
    for (const auto& c : cases) {
      const auto got = callNested(page, c.depth, c.shape);
      ASSERT_EQ(got["ok"], false) << c.what << ": " << got.dump();
      const auto error = got["error"].get<std::string>();
      EXPECT_EQ(error.find("refused before posting") != std::string::npos, c.refusedByThePage)
          << c.what << ": " << error;
      ASSERT_EQ(page.eval("return window.samePage === true;"), true) << c.what;
    }
  });
}

}  // namespace
}  // namespace quorl::e2e
