// Files the end-to-end tests play, fetch and resolve, written into the test's temporary HOME at
// run time, and a plain HTTP client for requests made from outside the page.
#pragma once

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../wav_file.h"
#include "player_harness.h"

namespace quorl::e2e::fixtures {

inline std::filesystem::path home() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

inline void writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << file;
}

inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Byte i of a patterned file; the page checks what it received against the same formula, so a
// byte from the wrong offset shows. Not periodic within a 256-byte window or a range's length.
inline std::uint8_t patternByte(std::uint64_t i) {
  return static_cast<std::uint8_t>((i * 7 + (i >> 11)) & 0xff);
}
inline constexpr std::string_view kPatternByteJs = "(i) => (i * 7 + Math.floor(i / 2048)) & 255";

inline std::string patternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(patternByte(i));
  return bytes;
}

using test_audio::putSample;
using test_audio::wav;
using test_audio::wavHeader;
using test_audio::wavTone;

// Where the player's media controls answer on the session bus.
inline constexpr const char* kBusName = "org.mpris.MediaPlayer2.quorl";
inline constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

// A sine sweep whose frequency rises by `hertzPerSecond` from `from`: what is heard tells where
// in the file it comes from.
inline std::string wavSweep(double seconds, double from, double hertzPerSecond,
                            std::uint32_t rate = 44100) {
  return wav(seconds, rate, [=](double t) {
    return 0.3 * std::sin(2 * std::numbers::pi * (from * t + hertzPerSecond * t * t / 2));
  });
}

// Runs gst-launch-1.0 with the pipeline's words, without a shell; true when it ended well.
inline bool gstLaunch(const std::vector<std::string>& words) {
  std::vector<std::string> args = {"gst-launch-1.0", "-q"};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int status = -1;
  return g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

// `seconds` of a 440 Hz tone at 44100 Hz in stereo, encoded by a GStreamer encoder chain given
// word by word, such as {"flacenc"}, {"vorbisenc", "!", "oggmux"} or {"lamemp3enc"}.
inline void encodeTone(const std::filesystem::path& file, double seconds,
                       const std::vector<std::string>& encoder) {
  std::filesystem::create_directories(file.parent_path());
  const auto buffers = static_cast<long>(std::ceil(seconds * 44100 / 1024));
  std::vector<std::string> words = {"audiotestsrc",
                                    "wave=sine",
                                    "freq=440",
                                    "volume=0.3",
                                    "samplesperbuffer=1024",
                                    "num-buffers=" + std::to_string(buffers),
                                    "!",
                                    "audio/x-raw,rate=44100,channels=2",
                                    "!",
                                    "audioconvert",
                                    "!"};
  words.insert(words.end(), encoder.begin(), encoder.end());
  for (const auto& word : {"!", "filesink"}) words.push_back(word);
  words.push_back("location=" + file.string());
  ASSERT_TRUE(gstLaunch(words)) << file;
}

// `bytes` followed by holes up to `apparentBytes`: a sparse file, so it costs the disk only them.
inline void writeSparseFile(const std::filesystem::path& file, std::string_view bytes,
                            std::uintmax_t apparentBytes = 20ull << 30) {
  writeFile(file, bytes);
  std::filesystem::resize_file(file, apparentBytes);
}

// A WAV whose data chunk declares the length a streaming writer leaves unknown (0xFFFFFFFF),
// holding `toneSeconds` of the test tone and then holes. A parser that takes the header's word
// walks the holes past the declared chunk as more chunks, eight bytes at a time.
inline void writeSparseWav(const std::filesystem::path& file, double toneSeconds) {
  auto bytes = wavTone(toneSeconds);
  bytes.replace(40, 4, std::string(4, '\xff'));
  writeSparseFile(file, bytes);
}

// A WAV of `toneSeconds` of the tone whose audio is followed by empty chunks and then holes, which
// only the engine's watch over what it plays meets (see withEmptyChunks).
inline void writeWavRunningIntoHoles(const std::filesystem::path& file, double toneSeconds) {
  writeSparseFile(file, test_audio::withEmptyChunks(wavTone(toneSeconds)));
}

// A constant-bitrate MPEG-1 Layer III stream of silence: 32 kbit/s, 32 kHz, mono, so each frame
// is 144 bytes and 36 ms. With no Xing or VBRI header the decoder can only learn the duration from
// the byte length the server reports, which is what the long-file test needs. Silent frames are
// all-zero side information (no main data); every decoder plays them, and no encoder is needed.
inline std::string silentMp3(int seconds) {
  constexpr std::size_t kFrameBytes = 144;
  const std::size_t frames = static_cast<std::size_t>(seconds) * 1000 / 36;
  std::string frame(kFrameBytes, '\0');
  // Sync, MPEG-1, Layer III, no CRC; 32 kbit/s, 32 kHz, no padding; mono.
  frame[0] = static_cast<char>(0xff);
  frame[1] = static_cast<char>(0xfb);
  frame[2] = static_cast<char>(0x18);
  frame[3] = static_cast<char>(0xc0);
  std::string stream;
  stream.reserve(frames * kFrameBytes);
  for (std::size_t i = 0; i < frames; ++i) stream += frame;
  return stream;
}

// A raw HTTP/1.1 exchange with the local-file server from this process, as any other program on
// the machine could make it. Runs on a thread of its own while the main loop keeps spinning.
struct HttpAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string raw;
};

// What came back on one connection up to its end, and how it ended: 0 for a clean end of the
// stream, else the receive error (ECONNRESET for a reset, EAGAIN for the 10 s timeout).
struct Received {
  std::string raw;
  int endError = 0;
};

inline Received exchangeToEnd(int port, const std::string& request) {
  Received received;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {{}, errno};
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[65536];
    ssize_t got;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) received.raw.append(buffer, got);
    if (got < 0) received.endError = errno;
  } else {
    received.endError = errno;
  }
  ::close(fd);
  return received;
}

inline std::string exchange(int port, const std::string& request) {
  return exchangeToEnd(port, request).raw;
}

inline HttpAnswer parseAnswer(std::string raw) {
  HttpAnswer answer;
  answer.raw = raw;
  const auto end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return answer;
  answer.status = std::atoi(raw.c_str() + 9);
  std::size_t line = raw.find("\r\n") + 2;
  while (line < end) {
    const auto next = raw.find("\r\n", line);
    const auto colon = raw.find(':', line);
    if (colon < next) {
      std::string name = raw.substr(line, colon - line);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto value = raw.substr(colon + 1, next - colon - 1);
      value.erase(0, value.find_first_not_of(' '));
      answer.headers[name] = value;
    }
    line = next + 2;
  }
  answer.body = raw.substr(end + 4);
  return answer;
}

// Runs `work` on a thread of its own while the main loop keeps spinning, so the player in this
// process keeps answering; its result.
template <class Work>
auto runOffMainLoop(Work work) {
  auto pending = std::async(std::launch::async, std::move(work));
  EXPECT_TRUE(spinUntil(
      [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      std::chrono::seconds(60)));
  return pending.get();
}

// Sends `request` (with "Connection: close", so the answer ends at the end of the stream).
inline HttpAnswer httpFromOutside(int port, const std::string& request) {
  auto pending = std::async(std::launch::async, exchange, port, request);
  EXPECT_TRUE(spinUntil(
      [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      std::chrono::seconds(30)))
      << "no answer to\n"
      << request;
  return parseAnswer(pending.get());
}

// The folder the tests put their audio in and launch from, as a user in a terminal there would.
inline std::filesystem::path music() { return home() / "Music"; }

// A tone of `seconds` in the Music folder.
inline void writeTone(const std::string& name, double seconds) {
  writeFile(music() / name, wavTone(seconds));
}

// A later launch from the Music folder, as a user in a terminal there would make it, handing
// `args` to the player of this process.
inline void later(const std::vector<std::string>& args) { ASSERT_EQ(launch(args, music()), 0); }

// What the player plays, as the harness's window.player() reads it.
inline nlohmann::json player(Page& page) { return page.eval("return window.player();"); }

// Switches to the panel's second theme, "native", as a user does, and closes the panel; whether the
// page took it. Its colours ease in after.
inline ::testing::AssertionResult chooseNativeTheme(Page& page) {
  page.eval("window.click(\"[aria-label='Open preferences']\");");
  if (!page.waitFor("document.querySelector('.settingsPanel')")) {
    return ::testing::AssertionFailure() << "the preferences never opened";
  }
  page.eval("window.click('.choice:nth-child(2)');");
  if (!page.waitFor("document.documentElement.dataset.theme === 'native'")) {
    return ::testing::AssertionFailure() << "the native theme was never taken";
  }
  page.eval("window.click(\"[aria-label='Close preferences']\");");
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult waitUntil(
    Page& page, const std::string& condition,
    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  if (page.waitFor(condition, timeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "never " << condition << "; the player shows " << player(page).dump();
}

// The track named is the current one, and it plays and moves forward.
inline ::testing::AssertionResult playing(Page& page, const std::string& name) {
  return waitUntil(page, "window.player().current === " + nlohmann::json(name).dump() +
                             " && await window.advancing()");
}

// The folder the store service keeps its files in, below the user's data folder.
inline std::filesystem::path dataFolder() {
  return std::filesystem::path(g_get_user_data_dir()) / "app.quorl.player";
}

inline std::filesystem::path preferencesFile() { return dataFolder() / "quorl-player-prefs.json"; }
inline std::filesystem::path keptQueueFile() { return dataFolder() / "quorl-player-queue.json"; }

// The stored preferences record, or an empty object while there is none.
inline nlohmann::json storedPreferences() {
  const auto stored = nlohmann::json::parse(readFile(preferencesFile()), nullptr, false);
  return stored.is_object() && stored.contains("prefs") ? stored["prefs"]
                                                        : nlohmann::json::object();
}

// invoke(cmd, args) as {ok, value} or {ok: false, error}, so a refusal is data, not a failure.
inline nlohmann::json invoke(Page& page, const std::string& command, const std::string& argsJs) {
  return page.eval("try { return {ok: true, value: await window.__QUORL_IPC__.invoke(" +
                   nlohmann::json(command).dump() + ", " + argsJs +
                   ")}; } catch (e) { return {ok: false, error: String(e?.message ?? e)}; }");
}

// The file dialog the player shows (GTK's own, where no portal answers); null when none appeared.
inline GtkWidget* openChooser() {
  GtkWidget* found = nullptr;
  spinUntil(
      [&] {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
          GtkWidget* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
          // The toplevels list keeps it alive.
          g_object_unref(window);
          if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(window)) {
            found = window;
          }
        }
        return found != nullptr;
      },
      std::chrono::seconds(20));
  return found;
}

// The per-run base URL the page was given: "http://127.0.0.1:PORT/SECRET/".
struct LocalFileBase {
  std::string url;
  int port = 0;
  std::string secret;
};

inline LocalFileBase localFileBase(Page& page) {
  LocalFileBase base;
  base.url = page.eval("return window.__QUORL_LOCAL_FILES__;").get<std::string>();
  const auto portAt = base.url.find(':', 7) + 1;
  const auto slash = base.url.find('/', portAt);
  base.port = std::stoi(base.url.substr(portAt, slash - portAt));
  base.secret = base.url.substr(slash + 1, base.url.size() - slash - 2);
  return base;
}

// The whole path as one percent-encoded component, as the page's encodeURIComponent does.
inline std::string encodeComponent(std::string_view path) {
  static constexpr std::string_view kKept = "-_.!~*'()";
  std::string out;
  for (const unsigned char c : path) {
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

}  // namespace quorl::e2e::fixtures
