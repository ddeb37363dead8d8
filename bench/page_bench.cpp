// Reading a 256 MiB file through its local-file URL in the running player's page, and the same
// file straight from the server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../tests/e2e/player_harness.h"
#include "fresh_player.h"

namespace quorl::e2e {
namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double nowMs() { return static_cast<double>(g_get_real_time()) / 1000.0; }

TEST(Bench, Page) {
  bench::runFreshPlayer([](Page& page) {
    const auto file = std::filesystem::path(g_get_home_dir()) / "Music" / "big.bin";
    {
      std::ofstream out(file, std::ios::binary);
      std::vector<char> block(1 << 20, 'q');
      for (int i = 0; i < 256; ++i)
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    std::vector<double> fetches;
    for (int i = 0; i < 3; ++i) {
      fetches.push_back(page.eval(R"js(
        const url = window.__QUORL_LOCAL_FILES__ + encodeURIComponent()js" +
                                  nlohmann::json(file.string()).dump() + R"js();
        const start = performance.now();
        const body = await (await fetch(url)).arrayBuffer();
        if (body.byteLength !== 256 * 1024 * 1024) throw new Error("short read " + body.byteLength);
        return performance.now() - start;
      )js")
                            .get<double>());
    }
    std::printf("fetch-256 %.3f\n", median(fetches));
    std::printf("fetch-file %s\n", file.c_str());
    // The same file straight from the server, without the web view, to tell the two costs apart.
    const auto url = page.eval("return window.__QUORL_LOCAL_FILES__ + encodeURIComponent(" +
                               nlohmann::json(file.string()).dump() + ");");
    std::vector<double> direct;
    for (int i = 0; i < 3; ++i) {
      const double start = nowMs();
      if (std::system(("curl -sf -o /dev/null '" + url.get<std::string>() + "'").c_str()) != 0)
        break;
      direct.push_back(nowMs() - start);
    }
    if (!direct.empty()) std::printf("server-256 %.3f\n", median(direct));
  });
}

}  // namespace
}  // namespace quorl::e2e
