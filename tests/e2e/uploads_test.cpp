// Files the page hands over by their bytes, as the host meets them: the local-file server's
// upload route turns away what does not come from the page or does not fit before reading any of
// it, keeps the rest in anonymous files of the user's alone, and the analysis reads them by id
// until the page lets go of them or is loaded again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "lib/uploads.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

namespace fs = std::filesystem;
using fixtures::home;
using nlohmann::json;

fs::path uploadsFolder() { return home() / ".cache" / "app.quorl.player" / "uploads"; }

// The descriptors of this process, where the player runs, that hold an upload's file open: its
// own, and any reader's.
std::vector<int> uploadDescriptors() {
  std::vector<int> found;
  std::error_code error;
  const auto folder = uploadsFolder().string() + "/";
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const auto target = fs::read_symlink(entry.path(), error).string();
    if (target.starts_with(folder)) found.push_back(std::stoi(entry.path().filename().string()));
  }
  return found;
}

std::string readWhole(int fd) {
  std::string bytes;
  char buffer[65536];
  ssize_t got;
  for (off_t at = 0; (got = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += got) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Posts the bytes of the file at `path`, read through the local-file server, back to the upload
// route from the page, as the page's own upload does; the status and the answer.
json uploadFromPage(Page& page, const fs::path& path) {
  return page.eval("const path = " + json(path.string()).dump() + ";" + R"js(
    const base = window.__QUORL_LOCAL_FILES__;
    const bytes = await (await fetch(base + encodeURIComponent(path))).arrayBuffer();
    const response = await fetch(base + "upload", { method: "POST", body: new Blob([bytes]) });
    return { status: response.status, answer: await response.json().catch(() => null) };
  )js");
}

json decode(Page& page, const json& args) {
  return fixtures::invoke(page, "decode_audio_file", args.dump());
}

std::string post(const std::string& urlPath, const std::string& headers) {
  return "POST " + urlPath + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n";
}

TEST(Uploads, RefusesWhatIsNotThePagesOrTooLargeBeforeReadingItsBody) {
  const auto tone = home() / "Music" / "tone.wav";
  fixtures::writeFile(tone, fixtures::wavTone(1));
  runPlayer([&](Page& page) {
    const auto base = fixtures::localFileBase(page);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(base.port) + "\r\n";
    const std::string origin = "Origin: quorl://localhost\r\n";
    const std::string upload = "/" + base.secret + "/upload";
    auto wrongSecret = base.secret;
    wrongSecret.back() = wrongSecret.back() == '0' ? '1' : '0';
    // Each announces a body and sends none of it: an answer at all shows that none was waited for.
    const std::string announced = "Content-Length: 100000\r\n";
    struct Case {
      const char* what;
      std::string request;
      int status;
    };
    const std::vector<Case> cases = {
        {"no secret", post("/upload", host + origin + announced), 403},
        {"a wrong secret", post("/" + wrongSecret + "/upload", host + origin + announced), 403},
        {"another host name",
         post(upload, "Host: localhost:" + std::to_string(base.port) + "\r\n" + origin + announced),
         403},
        {"no origin", post(upload, host + announced), 403},
        {"another origin", post(upload, host + "Origin: http://attacker.example\r\n" + announced),
         403},
        {"a post to a file",
         post("/" + base.secret + "/" + fixtures::encodeComponent(tone.string()),
              host + origin + announced),
         405},
        {"more than 2 GiB", post(upload, host + origin + "Content-Length: 2147483649\r\n"), 413},
        {"far more than 2 GiB", post(upload, host + origin + "Content-Length: 99999999999999\r\n"),
         413},
    };
    for (const auto& c : cases) {
      const auto received =
          fixtures::runOffMainLoop([&] { return fixtures::exchangeToEnd(base.port, c.request); });
      auto got = fixtures::parseAnswer(received.raw);
      EXPECT_EQ(got.status, c.status) << c.what << "\n" << received.raw;
      EXPECT_EQ(received.endError, 0) << c.what << ": the connection did not end cleanly";
      EXPECT_EQ(got.headers["content-length"], "0") << c.what;
      EXPECT_EQ(got.headers["access-control-allow-origin"], "quorl://localhost") << c.what;
      EXPECT_EQ(got.body, "") << c.what;
    }
    EXPECT_EQ(uploadDescriptors(), std::vector<int>{}) << "a refused upload left a file";
  });
}

TEST(Uploads, KeepsTheBytesOutOfEveryoneElsesReachAndAnalysesThemUntilLetGo) {
  const auto tone = home() / "Music" / "tone.wav";
  fixtures::writeFile(tone, fixtures::wavTone(1));
  const auto bytes = fixtures::readFile(tone);
  runPlayer([&](Page& page) {
    const auto sent = uploadFromPage(page, tone);
    ASSERT_EQ(sent["status"], 200) << sent.dump();
    ASSERT_TRUE(sent["answer"]["upload"].is_number_integer()) << sent.dump();
    const int id = sent["answer"]["upload"];

    // Held open by the host alone, named in no folder, and readable by the user only.
    const auto held = uploadDescriptors();
    ASSERT_EQ(held.size(), 1u);
    struct stat status {};
    ASSERT_EQ(::fstat(held[0], &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_nlink, 0u);
    EXPECT_EQ(readWhole(held[0]), bytes);
    EXPECT_TRUE(fs::is_empty(uploadsFolder()));
    EXPECT_EQ(fs::status(uploadsFolder()).permissions(), fs::perms::owner_all);

    // Analysed as the file itself is, at the file's own rate unless another is asked for.
    const auto byUpload = decode(page, {{"upload", id}});
    ASSERT_EQ(byUpload["ok"], true) << byUpload.dump();
    EXPECT_EQ(byUpload["value"]["duration"], 1.0);
    EXPECT_EQ(byUpload, decode(page, {{"path", tone.string()}}));
    const auto resampled = decode(page, {{"upload", id}, {"sampleRate", 48000}});
    ASSERT_EQ(resampled["ok"], true) << resampled.dump();
    EXPECT_NEAR(resampled["value"]["duration"].get<double>(), 1.0, 3.0 / 22050);

    // Let go of, it is gone: no reader can open it and its file is closed.
    ASSERT_EQ(fixtures::invoke(page, "upload|release", json{{"upload", id}}.dump())["ok"], true);
    const auto released = decode(page, {{"upload", id}});
    EXPECT_EQ(released["ok"], false);
    EXPECT_EQ(released["error"], "no upload " + std::to_string(id));
    EXPECT_TRUE(spinUntil([] { return uploadDescriptors().empty(); }, std::chrono::seconds(10)));

    // A body sent in chunks, with no length told up front, is taken too.
    const auto base = fixtures::localFileBase(page);
    const auto chunked = fixtures::httpFromOutside(
        base.port, post("/" + base.secret + "/upload",
                        "Host: 127.0.0.1:" + std::to_string(base.port) +
                            "\r\nOrigin: quorl://localhost\r\nTransfer-Encoding: chunked\r\n") +
                       "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n");
    ASSERT_EQ(chunked.status, 200) << chunked.raw;
    const auto second = json::parse(chunked.body, nullptr, false);
    ASSERT_TRUE(second.is_object() && second["upload"].is_number_integer()) << chunked.body;
    EXPECT_NE(second["upload"], id) << "an id is never given twice";
    ASSERT_EQ(uploadDescriptors().size(), 1u);
    EXPECT_EQ(readWhole(uploadDescriptors()[0]), "hello, world");

    // The page loaded again knows none of the uploads of the one before.
    page.eval("window.beforeReload = true; location.reload();");
    ASSERT_TRUE(page.waitFor("!window.beforeReload && document.querySelector('.appShell')"));
    const auto afterReload = decode(page, {{"upload", second["upload"]}});
    EXPECT_EQ(afterReload["ok"], false) << afterReload.dump();
    EXPECT_TRUE(spinUntil([] { return uploadDescriptors().empty(); }, std::chrono::seconds(10)));
  });
}

// Uploads that carry the secret and the page's origin but that the page never asked for: beyond
// the few that may wait to be named the rest are refused, those held go when nothing names them,
// and meanwhile the rest of the player goes on: a pause from the desktop pauses, a later launch's
// file joins the queue.
TEST(Uploads, AFloodTheCommandsNeverNameLeavesThePlayerObeying) {
  fixtures::writeTone("a.wav", 60);
  fixtures::writeTone("b.wav", 1);
  runPlayer([&](Page& page) {
    fixtures::later({"a.wav"});
    ASSERT_TRUE(fixtures::playing(page, "a.wav"));
    const auto base = fixtures::localFileBase(page);
    const auto one = post("/" + base.secret + "/upload",
                          "Host: 127.0.0.1:" + std::to_string(base.port) +
                              "\r\nOrigin: quorl://localhost\r\nContent-Length: 1\r\n") +
                     "x";
    // More than the process has descriptors.
    constexpr int kFlood = 20'000;
    const auto statuses = fixtures::runOffMainLoop([&] {
      std::map<int, int> counted;
      for (int i = 0; i < kFlood; ++i) {
        ++counted[fixtures::parseAnswer(fixtures::exchange(base.port, one)).status];
      }
      return counted;
    });
    EXPECT_EQ(statuses.size(), 2u) << json(statuses).dump();
    EXPECT_EQ(statuses.count(200) ? statuses.at(200) : 0, UploadLimits{}.maxUnclaimed);
    EXPECT_EQ(statuses.count(429) ? statuses.at(429) : 0, kFlood - UploadLimits{}.maxUnclaimed);
    EXPECT_LE(uploadDescriptors().size(), UploadLimits{}.maxUnclaimed);

    ASSERT_EQ(fixtures::runOffMainLoop(
                  [] { return std::system("playerctl --player=quorl pause >/dev/null 2>&1"); }),
              0);
    EXPECT_TRUE(fixtures::waitUntil(page, "window.player().paused && !(await window.advancing())"));
    fixtures::later({"queue", "b.wav"});
    EXPECT_TRUE(fixtures::waitUntil(
        page, "JSON.stringify(window.player().names) === '[\"a.wav\",\"b.wav\"]'"));
    // None was ever named, so all go.
    EXPECT_TRUE(spinUntil([] { return uploadDescriptors().empty(); }, std::chrono::seconds(90)));
  });
}

}  // namespace
}  // namespace quorl::e2e
