// The local-file server as the page and the rest of the machine meet it: files in the user's
// folders served whole, by range and by HEAD; everything else refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

namespace fs = std::filesystem;
using fixtures::home;
using nlohmann::json;

constexpr std::size_t kDataSize = 300000;  // several of the server's 64 KiB chunks

// fetchLocal(path or {raw: suffix}, init, offset): status, headers and body length of a
// local-file URL, and the first byte that differs from the pattern when read from `offset`.
void installFetchHelper(Page& page) {
  page.eval(R"js(
    const pattern = )js" +
            std::string(fixtures::kPatternByteJs) + R"js(;
    window.fetchLocal = async (target, init = {}, offset = null) => {
      const base = window.__QUORL_LOCAL_FILES__;
      const url = typeof target === "string" ? base + encodeURIComponent(target) : base + target.raw;
      const response = await fetch(url, init);
      const bytes = new Uint8Array(await response.arrayBuffer());
      let mismatch = -1;
      if (offset !== null) {
        for (let i = 0; i < bytes.length; i++) {
          if (bytes[i] !== pattern(offset + i)) { mismatch = offset + i; break; }
        }
      }
      const header = (name) => response.headers.get(name);
      return {
        status: response.status, length: bytes.length, mismatch,
        contentType: header("content-type"), contentLength: header("content-length"),
        contentRange: header("content-range"), acceptRanges: header("accept-ranges"),
      };
    };
  )js");
}

json fetchLocal(Page& page, const json& target, const std::string& init = "{}",
                std::optional<std::uint64_t> offset = std::nullopt) {
  return page.eval("return await window.fetchLocal(" + target.dump() + ", " + init + ", " +
                   (offset ? std::to_string(*offset) : "null") + ");");
}

std::string request(const fixtures::LocalFileBase& base, const std::string& urlPath,
                    const std::string& extraHeaders = "") {
  return "GET " + urlPath + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(base.port) + "\r\n" +
         extraHeaders + "Connection: close\r\n\r\n";
}

TEST(LocalFiles, ServesFilesWholeByRangeAndByHead) {
  const auto folder = home() / "Music" / "Fixtures";
  // A name with a blank, a percent sign and a non-ASCII letter: the path travels as one encoded
  // component and must come back byte for byte.
  const auto data = (folder / "data 50% \xc3\xa9t\xc3\xa9.bin").string();
  const auto tone = (folder / "tone.wav").string();
  const auto song = (folder / "song.mp3").string();
  const auto empty = (folder / "empty.bin").string();
  fixtures::writeFile(data, fixtures::patternBytes(kDataSize));
  fixtures::writeFile(tone, fixtures::wavTone(1));
  fixtures::writeFile(song, fixtures::silentMp3(1));
  fixtures::writeFile(empty, "");

  runPlayer([&](Page& page) {
    installFetchHelper(page);
    const std::string size = std::to_string(kDataSize);
    struct Case {
      const char* what;
      std::string path;
      std::string init;
      std::optional<std::uint64_t> offset;
      json expected;
    };
    const std::vector<Case> cases = {
        {"whole file",
         data,
         "{}",
         0,
         {{"status", 200},
          {"length", kDataSize},
          {"mismatch", -1},
          {"contentLength", size},
          {"acceptRanges", "bytes"},
          {"contentRange", nullptr},
          {"contentType", "application/octet-stream"}}},
        {"one range",
         data,
         R"({headers: {Range: "bytes=1000-1999"}})",
         1000,
         {{"status", 206},
          {"length", 1000},
          {"mismatch", -1},
          {"contentLength", "1000"},
          {"contentRange", "bytes 1000-1999/" + size},
          {"acceptRanges", "bytes"}}},
        // What the media element asks first: everything from the start, as a range.
        {"open-ended range from 0",
         data,
         R"({headers: {Range: "bytes=0-"}})",
         0,
         {{"status", 206},
          {"length", kDataSize},
          {"mismatch", -1},
          {"contentLength", size},
          {"contentRange", "bytes 0-299999/" + size}}},
        {"open-ended range",
         data,
         R"({headers: {Range: "bytes=299000-"}})",
         299000,
         {{"status", 206},
          {"length", 1000},
          {"mismatch", -1},
          {"contentLength", "1000"},
          {"contentRange", "bytes 299000-299999/" + size}}},
        {"range ending past the file",
         data,
         R"({headers: {Range: "bytes=299990-400000"}})",
         299990,
         {{"status", 206},
          {"length", 10},
          {"mismatch", -1},
          {"contentRange", "bytes 299990-299999/" + size}}},
        {"range starting at the end",
         data,
         R"({headers: {Range: "bytes=300000-"}})",
         {},
         {{"status", 416}, {"length", 0}, {"contentRange", "bytes */" + size}}},
        {"HEAD",
         data,
         R"({method: "HEAD"})",
         {},
         {{"status", 200}, {"length", 0}, {"contentLength", size}, {"acceptRanges", "bytes"}}},
        {"HEAD of a range",
         data,
         R"({method: "HEAD", headers: {Range: "bytes=100-"}})",
         {},
         {{"status", 206},
          {"length", 0},
          {"contentLength", "299900"},
          {"contentRange", "bytes 100-299999/" + size}}},
        {"WAV media type", tone, "{}", {}, {{"status", 200}, {"contentType", "audio/x-wav"}}},
        {"MP3 media type", song, "{}", {}, {{"status", 200}, {"contentType", "audio/mpeg"}}},
        {"empty file", empty, "{}", {}, {{"status", 200}, {"length", 0}, {"contentLength", "0"}}},
        {"range of an empty file",
         empty,
         R"({headers: {Range: "bytes=0-"}})",
         {},
         {{"status", 416}, {"contentRange", "bytes */0"}}},
    };
    for (const auto& c : cases) {
      auto got = fetchLocal(page, c.path, c.init, c.offset);
      for (const auto& [key, value] : c.expected.items()) {
        EXPECT_EQ(got[key], value) << c.what << ": " << key << " in " << got.dump();
      }
    }

    // Suffix ranges and several ranges in one request. The page never asks for them (its fetch
    // would need a CORS preflight for such a Range header), but other clients may.
    const auto base = fixtures::localFileBase(page);
    const auto dataPath = "/" + base.secret + "/" + fixtures::encodeComponent(data);
    auto suffix =
        fixtures::httpFromOutside(base.port, request(base, dataPath, "Range: bytes=-500\r\n"));
    EXPECT_EQ(suffix.status, 206);
    EXPECT_EQ(suffix.headers["content-range"], "bytes 299500-299999/" + size);
    EXPECT_EQ(suffix.headers["content-length"], "500");
    EXPECT_EQ(suffix.body, fixtures::patternBytes(kDataSize).substr(299500));

    // A start past any file offset is past this file's end too, not its first byte.
    auto huge = fixtures::httpFromOutside(
        base.port, request(base, dataPath, "Range: bytes=99999999999999999999-\r\n"));
    EXPECT_EQ(huge.status, 416);
    EXPECT_EQ(huge.headers["content-range"], "bytes */" + size);
    EXPECT_EQ(huge.body, "");

    // Several ranges come as one multipart answer, overlapping ones merged so no byte is sent
    // twice.
    const auto answer = fixtures::httpFromOutside(
        base.port, request(base, dataPath, "Range: bytes=0-9, 100-109,105-120\r\n"));
    ASSERT_EQ(answer.status, 206) << answer.raw.substr(0, 400);
    const std::string typePrefix = "multipart/byteranges; boundary=";
    const auto& type = answer.headers.at("content-type");
    ASSERT_TRUE(type.starts_with(typePrefix)) << type;
    EXPECT_EQ(answer.headers.at("content-length"), std::to_string(answer.body.size()));
    const std::string delimiter = "--" + type.substr(typePrefix.size());
    // The body is the client's to read: its boundary tells nothing of the secret.
    for (std::size_t at = 0; at + 8 <= base.secret.size(); ++at) {
      EXPECT_EQ(delimiter.find(base.secret.substr(at, 8)), std::string::npos) << delimiter;
    }
    const auto patterned = fixtures::patternBytes(121);
    const std::string expectedBody =
        delimiter + "\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 0-9/" +
        size + "\r\n\r\n" + patterned.substr(0, 10) + "\r\n" + delimiter +
        "\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 100-120/" + size +
        "\r\n\r\n" + patterned.substr(100, 21) + "\r\n" + delimiter + "--\r\n";
    EXPECT_EQ(answer.body, expectedBody);
  });
}

TEST(LocalFiles, RefusesWhatLiesOutsideTheUsersVisibleFiles) {
  const auto music = home() / "Music";
  const auto tone = music / "tone.wav";
  const auto hidden = home() / ".hidden" / "song.wav";
  fixtures::writeFile(tone, fixtures::wavTone(1));
  fixtures::writeFile(hidden, fixtures::wavTone(1));
  fixtures::writeFile(music / ".secret.wav", fixtures::wavTone(1));
  fs::create_symlink("/etc/passwd", music / "escape.wav");
  fs::create_symlink(hidden, music / "into-hidden.wav");
  fs::create_symlink(tone, music / "alias.wav");
  fs::create_symlink("/etc", music / "etc");
  ASSERT_EQ(::mkfifo((music / "pipe.wav").c_str(), 0644), 0);

  runPlayer([&](Page& page) {
    installFetchHelper(page);
    const auto inMusic = [&](const char* name) { return (music / name).string(); };
    struct Case {
      const char* what;
      json target;
      int status;
    };
    const std::vector<Case> cases = {
        {"a file in the music folder", inMusic("tone.wav"), 200},
        {"a link to a file in the music folder", inMusic("alias.wav"), 200},
        {"a hidden folder", hidden.string(), 403},
        {"a hidden file", inMusic(".secret.wav"), 403},
        {"a '..' component, even one leading back inside",
         (music / ".." / "Music" / "tone.wav").string(), 403},
        {"outside the home folder", "/etc/passwd", 403},
        {"missing outside the home folder: nothing is told about it", "/etc/quorl-absent.wav", 403},
        {"a link leading outside the home folder", inMusic("escape.wav"), 403},
        {"a link leading into a hidden folder", inMusic("into-hidden.wav"), 403},
        {"a folder", music.string(), 403},
        {"a named pipe, which would block a reader", inMusic("pipe.wav"), 403},
        {"a relative path", "Music/tone.wav", 403},
        {"missing in the music folder", inMusic("absent.wav"), 404},
        // Whether a file exists where a link leads out of the scope is not told either.
        {"missing through a link leading outside", inMusic("etc/quorl-absent.wav"), 403},
        {"existing through a link leading outside", inMusic("etc/passwd"), 403},
        {"missing below a missing folder", inMusic("gone/absent.wav"), 404},
    };
    for (const auto& c : cases) {
      const auto got = fetchLocal(page, c.target);
      EXPECT_EQ(got["status"], c.status) << c.what << ": " << got.dump();
      if (c.status != 200) {
        EXPECT_EQ(got["length"], 0) << c.what << ": the body is empty";
      }
    }

    // From outside the page: any program on the machine can reach loopback, and only the
    // per-run secret keeps it from the user's files. It is checked before the path is looked at,
    // so a wrong secret tells nothing about which files exist.
    const auto base = fixtures::localFileBase(page);
    const auto encoded = fixtures::encodeComponent(tone.string());
    auto wrongSecret = base.secret;
    wrongSecret.back() = wrongSecret.back() == '0' ? '1' : '0';
    const std::string port = std::to_string(base.port);
    struct Outside {
      const char* what;
      std::string request;
      int status;
    };
    const std::vector<Outside> outside = {
        {"the secret and the loopback host", request(base, "/" + base.secret + "/" + encoded), 200},
        {"no secret", request(base, "/" + encoded), 403},
        {"a wrong secret", request(base, "/" + wrongSecret + "/" + encoded), 403},
        {"the secret with one more character", request(base, "/" + base.secret + "0/" + encoded),
         403},
        {"a malformed escape", request(base, "/" + base.secret + "/%2Fetc%ZZ"), 400},
        {"a wrong secret for a missing file",
         request(base, "/" + wrongSecret + "/" +
                           fixtures::encodeComponent((music / "absent.wav").string())),
         403},
        // A page elsewhere that resolves its own host name to 127.0.0.1 sends its own name.
        {"another host name",
         "GET /" + base.secret + "/" + encoded + " HTTP/1.1\r\nHost: attacker.example:" + port +
             "\r\nConnection: close\r\n\r\n",
         403},
        {"localhost instead of the address",
         "GET /" + base.secret + "/" + encoded + " HTTP/1.1\r\nHost: localhost:" + port +
             "\r\nConnection: close\r\n\r\n",
         403},
    };
    for (const auto& c : outside) {
      auto got = fixtures::httpFromOutside(base.port, c.request);
      EXPECT_EQ(got.status, c.status) << c.what << "\n" << got.raw.substr(0, 400);
      // Every answer, libsoup's own 400 included: the page may read it, nothing sniffs it into
      // another type, and nothing in it runs with an origin of its own.
      EXPECT_EQ(got.headers["access-control-allow-origin"], "quorl://localhost") << c.what;
      EXPECT_EQ(got.headers["x-content-type-options"], "nosniff") << c.what;
      EXPECT_EQ(got.headers["content-security-policy"], "sandbox") << c.what;
      if (c.status == 200) {
        EXPECT_EQ(got.body, fixtures::readFile(tone)) << c.what;
      } else {
        EXPECT_EQ(got.body, "") << c.what;
        EXPECT_EQ(got.headers["content-length"], "0") << c.what;
      }
    }
  });
}

TEST(LocalFiles, RefusesAFileItCannotRead) {
  // Permission bits do not stop root, so the refusal cannot be seen there.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, which reads any file";
  const auto locked = home() / "Music" / "locked.wav";
  fixtures::writeFile(locked, fixtures::wavTone(1));
  fs::permissions(locked, fs::perms::none);
  runPlayer([&](Page& page) {
    installFetchHelper(page);
    const auto got = fetchLocal(page, locked.string());
    EXPECT_EQ(got["status"], 403) << got.dump();
    EXPECT_EQ(got["length"], 0);
  });
}

// The answers in a stream, one after another, each cut at the end of its body.
std::vector<fixtures::HttpAnswer> answersIn(std::string raw) {
  std::vector<fixtures::HttpAnswer> answers;
  while (!raw.empty()) {
    const auto headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
      answers.push_back(fixtures::parseAnswer(raw));
      break;
    }
    const auto head = fixtures::parseAnswer(raw.substr(0, headEnd + 4));
    const auto length = head.headers.contains("content-length")
                            ? std::stoul(head.headers.at("content-length"))
                            : raw.size() - headEnd - 4;
    const auto end = std::min(raw.size(), headEnd + 4 + length);
    answers.push_back(fixtures::parseAnswer(raw.substr(0, end)));
    raw.erase(0, end);
  }
  return answers;
}

// A client may send its next requests before the first answer. The server answers one request
// per connection and says so: the first request gets its whole answer and the stream then ends
// cleanly, rather than with a reset that could take the answer with it.
TEST(LocalFiles, AnswersTheFirstOfPipelinedRequestsAndEndsTheConnectionCleanly) {
  const auto folder = home() / "Music";
  const std::vector<std::string> names = {"one.bin", "two.bin", "three.bin", "four.bin"};
  // The first answer is long enough to take several writes; the others are short.
  fixtures::writeFile(folder / names[0], fixtures::patternBytes(kDataSize));
  for (std::size_t i = 1; i < names.size(); ++i) {
    fixtures::writeFile(folder / names[i], std::string(100 + i, static_cast<char>('a' + i)));
  }
  runPlayer([&](Page& page) {
    const auto base = fixtures::localFileBase(page);
    std::string pipelined;
    for (const auto& name : names) {
      pipelined += "GET /" + base.secret + "/" +
                   fixtures::encodeComponent((folder / name).string()) +
                   " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(base.port) + "\r\n\r\n";
    }
    for (int round = 0; round < 20; ++round) {
      const auto received =
          fixtures::runOffMainLoop([&] { return fixtures::exchangeToEnd(base.port, pipelined); });
      EXPECT_EQ(received.endError, 0)
          << "round " << round << ": " << std::strerror(received.endError);
      const auto answers = answersIn(received.raw);
      ASSERT_EQ(answers.size(), 1u) << "round " << round << ":\n" << received.raw;
      EXPECT_EQ(answers[0].status, 200);
      EXPECT_EQ(answers[0].headers.at("connection"), "close");
      EXPECT_EQ(answers[0].body, fixtures::readFile(folder / names[0]));
    }
  });
}

// Connections to the server that send `head` and then nothing, as an attacker holding
// descriptors would; as many as the process can open, up to `count`.
std::vector<int> openIdleConnections(int port, std::size_t count, const std::string& head) {
  std::vector<int> open;
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      break;
    }
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    open.push_back(fd);
  }
  return open;
}

// How many of `fds` the server closed within `timeout`.
std::size_t closedByServer(const std::vector<int>& fds, std::chrono::milliseconds timeout) {
  std::size_t closed = 0;
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (const int fd : fds) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    char byte;
    if (::poll(&waiting, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) == 1 &&
        ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) {
      ++closed;
    }
  }
  return closed;
}

void closeAll(std::vector<int>& fds) {
  for (const int fd : fds) ::close(fd);
  fds.clear();
}

TEST(LocalFiles, KeepsServingThroughAFloodOfIdleConnections) {
  const auto tone = home() / "Music" / "tone.wav";
  fixtures::writeFile(tone, fixtures::wavTone(1));
  runPlayer([&](Page& page) {
    const auto base = fixtures::localFileBase(page);
    const auto path = "/" + base.secret + "/" + fixtures::encodeComponent(tone.string());
    const auto served = [&] {
      const auto got = fixtures::httpFromOutside(base.port, request(base, path));
      return got.status == 200 && got.body == fixtures::readFile(tone);
    };

    // A thousand connections that never finish their request line: more than the usual soft
    // limit of 1024 descriptors, counting the server's ends too.
    auto flood =
        fixtures::runOffMainLoop([&] { return openIdleConnections(base.port, 1000, "GET /"); });
    EXPECT_EQ(flood.size(), 1000u);
    EXPECT_TRUE(served()) << "while the flood holds its connections";
    // The server gives up on them after a few seconds.
    EXPECT_EQ(
        fixtures::runOffMainLoop([&] { return closedByServer(flood, std::chrono::seconds(15)); }),
        flood.size());
    closeAll(flood);
    EXPECT_TRUE(served()) << "after the flood";

    // A refusal closes the connection at once, whatever the client asked for.
    const auto started = std::chrono::steady_clock::now();
    const auto refused = fixtures::httpFromOutside(
        base.port, "GET /" + fixtures::encodeComponent(tone.string()) +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(base.port) + "\r\n\r\n");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.headers.at("connection"), "close");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    // Out of descriptors altogether: connections wait in the queue, and are taken again once
    // descriptors are free.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const auto used = static_cast<rlim_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    rlimit tight = limit;
    tight.rlim_cur = used + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    flood = fixtures::runOffMainLoop([&] { return openIdleConnections(base.port, 150, "GET /"); });
    // Nothing outside the server shows that it tried to accept and failed: it is given a while to
    // run into the limit, several times its pause between tries.
    spinUntil([] { return false; }, std::chrono::milliseconds(500));
    closeAll(flood);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_TRUE(served()) << "after running out of descriptors";
  });
}

// A reader that asks for `head`, takes the answer's status and then nothing more, its receive
// buffer as small as the system lets it be: the server's writes soon wait on it.
struct StalledReader {
  int fd = -1;
  int status = 0;
};

std::vector<StalledReader> openStalledReaders(int port, std::size_t count,
                                              const std::string& head) {
  std::vector<StalledReader> readers;
  for (std::size_t i = 0; i < count; ++i) {
    StalledReader reader{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (reader.fd < 0) break;
    const int small = 4096;
    ::setsockopt(reader.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const timeval timeout{30, 0};
    ::setsockopt(reader.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(reader.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      ::send(reader.fd, head.data(), head.size(), MSG_NOSIGNAL);
      char line[13] = {};  // "HTTP/1.1 200"
      if (::recv(reader.fd, line, 12, MSG_WAITALL) == 12) {
        reader.status = std::atoi(line + 9);
      }
    }
    readers.push_back(reader);
  }
  return readers;
}

// Reads what is left on the reader's connection up to its end: the bytes, or nothing when it
// did not end.
std::optional<std::size_t> drain(const StalledReader& reader) {
  std::size_t total = 0;
  char buffer[65536];
  for (;;) {
    const auto got = ::recv(reader.fd, buffer, sizeof buffer, 0);
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return total;
    if (got < 0) return std::nullopt;
    total += static_cast<std::size_t>(got);
  }
}

std::size_t countStatus(const std::vector<StalledReader>& readers, int status) {
  return static_cast<std::size_t>(std::count_if(
      readers.begin(), readers.end(), [&](const auto& reader) { return reader.status == status; }));
}

void closeAll(std::vector<StalledReader>& readers) {
  for (const auto& reader : readers) ::close(reader.fd);
  readers.clear();
}

// Readers that ask for a large file and never read: only so many are streamed to at once, the
// others told to come back, and a body nobody takes is given up, so that its place (and what it
// holds of the file) is free again for readers that read.
TEST(LocalFiles, StreamsFewBodiesAtOnceAndGivesUpOnThoseNobodyReads) {
  constexpr std::size_t kLarge = 32 << 20;
  const auto large = home() / "Music" / "large.bin";
  fixtures::writeFile(large, "");
  fs::resize_file(large, kLarge);  // sparse: no disk, and reads cost no more than for zeros
  runPlayer([&](Page& page) {
    const auto base = fixtures::localFileBase(page);
    const auto path = "/" + base.secret + "/" + fixtures::encodeComponent(large.string());
    const auto head = request(base, path);
    const auto range = request(base, path, "Range: bytes=0-9\r\n");

    auto readers =
        fixtures::runOffMainLoop([&] { return openStalledReaders(base.port, 64, head); });
    ASSERT_EQ(readers.size(), 64u);
    EXPECT_EQ(countStatus(readers, 200), 32u);
    EXPECT_EQ(countStatus(readers, 503), 32u);

    // Once the stalled bodies are given up, readers are served again.
    EXPECT_TRUE(fixtures::runOffMainLoop([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(50);
      while (std::chrono::steady_clock::now() < until) {
        if (fixtures::parseAnswer(fixtures::exchange(base.port, range)).status == 206) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      return false;
    }));
    // A body is given up at the sweep after it stalled, and the readers stalled across two
    // sweeps: once a fresh batch finds every place free, each of the first ones has been given
    // up. (Reading one still streaming would let it run on to its end.)
    EXPECT_TRUE(fixtures::runOffMainLoop([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(50);
      while (std::chrono::steady_clock::now() < until) {
        auto probes = openStalledReaders(base.port, 32, head);
        const bool allServed = countStatus(probes, 200) == 32;
        closeAll(probes);
        if (allServed) return true;
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
      return false;
    }));
    // The server ended each stalled body short of the file.
    for (const auto& reader : readers) {
      if (reader.status != 200) continue;
      const auto rest = fixtures::runOffMainLoop([&] { return drain(reader); });
      ASSERT_TRUE(rest.has_value()) << "a stalled body was never ended";
      EXPECT_LT(*rest, kLarge);
    }
    closeAll(readers);

    // Every place given up is free again.
    readers = fixtures::runOffMainLoop([&] { return openStalledReaders(base.port, 32, head); });
    EXPECT_EQ(countStatus(readers, 200), 32u);
    closeAll(readers);
  });
}

// Swaps a folder with a link to a private folder, back and forth, as fast as it can, until it
// goes out of scope: whatever judged the folder's path may open it a moment later as the link.
class FolderSwapper {
 public:
  FolderSwapper(const fs::path& folder, const fs::path& link)
      : thread_([this, folder, link] {
          while (!stop_) {
            ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
          }
        }) {}
  ~FolderSwapper() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

TEST(LocalFiles, NeverOpensWhatALinkSwappedInAfterTheCheckLeadsTo) {
  const auto album = home() / "Music" / "album";
  const auto swap = home() / "Music" / "swap";
  const auto hidden = home() / ".private" / "album";
  // Told apart by their bytes when served and by their lengths when decoded.
  fixtures::writeFile(album / "song.wav", fixtures::wavTone(0.25));
  fixtures::writeFile(hidden / "song.wav", fixtures::wavTone(0.75));
  const auto privateBytes = fixtures::readFile(hidden / "song.wav");
  fs::create_symlink(hidden, swap);

  runPlayer([&](Page& page) {
    const auto base = fixtures::localFileBase(page);
    const auto path =
        "/" + base.secret + "/" + fixtures::encodeComponent((album / "song.wav").string());
    int served = 0;
    int leaked = 0;
    {
      FolderSwapper swapper(album, swap);
      fixtures::runOffMainLoop([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (std::chrono::steady_clock::now() < until) {
          const auto got =
              fixtures::parseAnswer(fixtures::exchange(base.port, request(base, path)));
          if (got.status == 200) ++served;
          if (got.body == privateBytes) ++leaked;
        }
        return true;
      });
      const auto decoded = page.eval(R"js(
        const durations = [];
        const until = Date.now() + 4000;
        while (Date.now() < until) {
          try {
            const got = await window.__QUORL_IPC__.invoke("decode_audio_file",
                {path: )js" + json((album / "song.wav").string()).dump() +
                                     R"js(, sampleRate: 8000});
            durations.push(got.duration);
          } catch (e) {}
        }
        return durations;
      )js");
      for (const auto& duration : decoded) {
        EXPECT_LT(duration.get<double>(), 0.5) << "decoded the private file";
      }
    }
    EXPECT_EQ(leaked, 0) << "of " << served << " answered";
    // The race is real only if the folder was served at all while it swapped.
    EXPECT_GT(served, 0);
  });
}

}  // namespace
}  // namespace quorl::e2e
