// What a track's own tags and pictures become: the card's title and byline, the queue's names,
// the cover inside the cat disc and what the desktop's panel reads over MPRIS, from real files
// whose tags and pictures are written here byte by byte; and hostile tags (a 50 MB picture, text
// that is not UTF-8 or is only control characters, an artist of hundreds of kilobytes) that leave
// the file name in place without holding up the queue.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::music;
using nlohmann::json;

// Where the player keeps the covers it found.
fs::path coverFolder() { return fs::path(g_get_user_cache_dir()) / "app.quorl.player" / "covers"; }

void putBigEndian(std::string& out, std::uint32_t value, int bytes = 4) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xff);
  }
}

void putLittleEndian(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xff);
}

// A picture GStreamer draws: `width` × `width` pixels of a test pattern, encoded by `encoder`
// ("pngenc", "jpegenc").
std::string picture(const std::string& encoder, int width, const std::string& pattern) {
  const auto file = fixtures::home() / ("picture." + encoder);
  EXPECT_TRUE(fixtures::gstLaunch(
      {"videotestsrc", "num-buffers=1", "pattern=" + pattern, "!",
       "video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(width), "!",
       "videoconvert", "!", encoder, "!", "filesink", "location=" + file.string()}));
  auto bytes = fixtures::readFile(file);
  fs::remove(file);
  return bytes;
}

// A FLAC tone of 20 s, long enough to be looked at, whose metadata holds `comments` ("KEY=value")
// and, when given, `cover` as its front cover: flacenc's own comment and padding blocks are
// replaced by these.
void writeTaggedFlac(const fs::path& file, const std::vector<std::string>& comments,
                     const std::string& cover) {
  fixtures::encodeTone(file, 20, {"flacenc"});
  const auto encoded = fixtures::readFile(file);
  ASSERT_EQ(encoded.substr(0, 4), "fLaC");
  std::vector<std::pair<int, std::string>> blocks;
  std::size_t at = 4;
  for (bool last = false; !last;) {
    ASSERT_LE(at + 4, encoded.size());
    const auto header = static_cast<unsigned char>(encoded[at]);
    const std::size_t length = (static_cast<unsigned char>(encoded[at + 1]) << 16) |
                               (static_cast<unsigned char>(encoded[at + 2]) << 8) |
                               static_cast<unsigned char>(encoded[at + 3]);
    last = header & 0x80;
    const int type = header & 0x7f;
    // Kept: the stream's information and its seek table.
    if (type == 0 || type == 3) blocks.emplace_back(type, encoded.substr(at + 4, length));
    at += 4 + length;
  }
  std::string comment;
  putLittleEndian(comment, 4);
  comment += "test";
  putLittleEndian(comment, static_cast<std::uint32_t>(comments.size()));
  for (const auto& entry : comments) {
    putLittleEndian(comment, static_cast<std::uint32_t>(entry.size()));
    comment += entry;
  }
  blocks.emplace_back(4, comment);
  if (!cover.empty()) {
    std::string block;
    putBigEndian(block, 3);  // the front cover
    const std::string mime = cover[1] == 'P' ? "image/png" : "image/jpeg";
    putBigEndian(block, static_cast<std::uint32_t>(mime.size()));
    block += mime;
    putBigEndian(block, 0);                                          // no description
    for (int field = 0; field < 4; ++field) putBigEndian(block, 0);  // size and colours unknown
    putBigEndian(block, static_cast<std::uint32_t>(cover.size()));
    block += cover;
    blocks.emplace_back(6, block);
  }
  std::string out = "fLaC";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& [type, body] = blocks[i];
    out += static_cast<char>(type | (i + 1 == blocks.size() ? 0x80 : 0));
    putBigEndian(out, static_cast<std::uint32_t>(body.size()), 3);
    out += body;
  }
  out += encoded.substr(at);
  fixtures::writeFile(file, out);
}

// An ID3v2.4 frame; its size, like the tag's, is written seven bits to a byte.
void putSyncsafe(std::string& out, std::uint32_t value) {
  for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((value >> shift) & 0x7f);
}

std::string id3Frame(const std::string& id, const std::string& body) {
  std::string frame = id;
  putSyncsafe(frame, static_cast<std::uint32_t>(body.size()));
  frame += std::string(2, '\0');  // no flags
  return frame + body;
}

// An MP3 of silence behind an ID3v2.4 tag made of `frames`.
std::string id3Tagged(const std::vector<std::string>& frames, int seconds) {
  std::string body;
  for (const auto& frame : frames) body += frame;
  std::string tag = "ID3";
  tag += '\x04';
  tag += '\0';
  tag += '\0';
  putSyncsafe(tag, static_cast<std::uint32_t>(body.size()));
  return tag + body + fixtures::silentMp3(seconds);
}

// A client of the session bus of its own, as the desktop's panel is.
class PanelClient {
 public:
  PanelClient() {
    gtk::GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    bus_.reset(g_dbus_connection_new_for_address_sync(
        address.get(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    EXPECT_TRUE(bus_);
  }

  // The player's Metadata property, read while the player of this process keeps answering.
  gtk::GVariantPtr metadata() {
    struct Reply {
      GVariant* value = nullptr;
      bool done = false;
    } reply;
    g_dbus_connection_call(
        bus_.get(), fixtures::kBusName, fixtures::kObjectPath, "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "Metadata"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto& reply = *static_cast<Reply*>(data);
          reply.value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          reply.done = true;
        },
        &reply);
    EXPECT_TRUE(spinUntil([&] { return reply.done; }, 20s));
    if (!reply.value) return nullptr;
    const gtk::GVariantPtr tuple(reply.value);
    GVariant* inner = nullptr;
    g_variant_get(tuple.get(), "(v)", &inner);
    return gtk::GVariantPtr(inner);
  }

  // The metadata once `done` holds for it; the last one read otherwise.
  template <class Done>
  gtk::GVariantPtr metadataWhen(Done done) {
    gtk::GVariantPtr last;
    spinUntil([&] { return (last = metadata()) && done(last.get()); }, 20s);
    return last;
  }

 private:
  gtk::GObjectPtr<GDBusConnection> bus_;
};

// One entry of the metadata as text ("" when absent): a string as itself, a list of strings
// joined by "|", an int in decimal.
std::string entry(GVariant* metadata, const char* key) {
  const gtk::GVariantPtr value(g_variant_lookup_value(metadata, key, nullptr));
  if (!value) return "";
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH)) {
    return g_variant_get_string(value.get(), nullptr);
  }
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING_ARRAY)) {
    gsize count = 0;
    const gtk::Owned<const gchar*, g_free> strings(g_variant_get_strv(value.get(), &count));
    std::string joined;
    for (gsize i = 0; i < count; ++i) joined += (i ? "|" : "") + std::string(strings.get()[i]);
    return joined;
  }
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32)) {
    return std::to_string(g_variant_get_int32(value.get()));
  }
  return "of type " + std::string(g_variant_get_type_string(value.get()));
}

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// What the card shows: its title, the line below it and its picture; and the top bar's line.
json card(Page& page) {
  return page.eval(R"js(
    const art = document.querySelector(".catDisc .coverArt");
    return {
      title: document.querySelector(".trackMeta h2").textContent,
      byline: document.querySelector(".trackMeta p").textContent,
      cover: art ? art.getAttribute("src") : null,
      coverShown: !!art && art.complete && art.naturalWidth > 0,
      note: !!document.querySelector(".catDisc .note"),
      topBar: document.querySelector(".brandText p").textContent,
    };
  )js");
}

json decode(Page& page, const fs::path& file) {
  return fixtures::invoke(page, "decode_audio_file", json{{"path", file.string()}}.dump());
}

// The page's local-file URL of a host path.
std::string localUrl(Page& page, const std::string& path) {
  return fixtures::localFileBase(page).url + fixtures::encodeComponent(path);
}

void choose(Page& page, const std::string& selector) {
  page.eval("window.click(" + json(selector).dump() + ");");
}

TEST(TrackTags, ATaggedTrackShowsItsTagsAndCoverInTheCardTheQueueAndThePanel) {
  const auto png = picture("pngenc", 96, "smpte");
  const auto jpeg = picture("jpegenc", 64, "ball");
  ASSERT_EQ(png.substr(1, 3), "PNG");
  ASSERT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  const auto album = music() / "Kind of Blue";
  writeTaggedFlac(album / "01.flac",
                  {"TITLE=So What", "ARTIST=Miles Davis", "ALBUM=Kind of Blue", "TRACKNUMBER=1"},
                  png);
  writeTaggedFlac(
      album / "02.flac",
      {"TITLE=Freddie Freeloader", "ARTIST=Miles Davis", "ALBUM=Kind of Blue", "TRACKNUMBER=2"},
      png);
  // Untagged, with a picture beside it named in capitals.
  fixtures::writeFile(music() / "Side" / "c.wav", fixtures::wavTone(3));
  fixtures::writeFile(music() / "Side" / "FOLDER.JPG", jpeg);
  // A cover that is a link to a file the page may not read.
  fixtures::writeFile(music() / "Linked" / "d.wav", fixtures::wavTone(3));
  fixtures::writeFile(fixtures::home() / ".private" / "secret.png", png);
  fs::create_symlink(fixtures::home() / ".private" / "secret.png",
                     music() / "Linked" / "cover.png");

  runPlayer([&](Page& page) {
    PanelClient panel;
    ASSERT_EQ(launch({"Kind of Blue/01.flac", "Kind of Blue/02.flac", "Side/c.wav", "Linked/d.wav"},
                     music()),
              0);
    // Every entry is analysed in the background; the tagged ones go by their titles.
    ASSERT_TRUE(fixtures::waitUntil(
        page, "JSON.stringify(window.player().names) === " +
                  json(json{"So What", "Freddie Freeloader", "c.wav", "d.wav"}.dump()).dump() +
                  " && window.player().statuses.every((s) => s.includes(':'))"));

    const auto first = decode(page, album / "01.flac");
    ASSERT_EQ(first["ok"], true) << first.dump();
    EXPECT_EQ(first["value"]["tags"], (json{{"title", "So What"},
                                            {"artist", "Miles Davis"},
                                            {"album", "Kind of Blue"},
                                            {"trackNumber", 1}}));
    const fs::path cover = first["value"]["cover"].get<std::string>();
    EXPECT_EQ(cover.parent_path(), coverFolder());
    EXPECT_EQ(cover.extension(), ".png");
    EXPECT_EQ(fixtures::readFile(cover), png);
    EXPECT_EQ(modeOf(cover), 0600u);
    EXPECT_EQ(modeOf(coverFolder()), 0700u);
    // The album's other track shares the one file.
    EXPECT_EQ(decode(page, album / "02.flac")["value"]["cover"], cover.string());
    const auto linked = decode(page, music() / "Linked" / "d.wav");
    EXPECT_EQ(linked["value"]["tags"], json::object()) << linked.dump();
    EXPECT_FALSE(linked["value"].contains("cover")) << "a link out of the scope is no cover";
    const auto side = decode(page, music() / "Side" / "c.wav");
    ASSERT_TRUE(side["value"].contains("cover")) << side.dump();
    const fs::path sideCover = side["value"]["cover"].get<std::string>();
    EXPECT_EQ(fixtures::readFile(sideCover), jpeg);
    // One file per picture, however many tracks show it.
    std::vector<fs::path> kept;
    for (const auto& file : fs::directory_iterator(coverFolder())) kept.push_back(file.path());
    std::sort(kept.begin(), kept.end());
    std::vector<fs::path> expected = {cover, sideCover};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);

    ASSERT_TRUE(fixtures::playing(page, "So What"));
    ASSERT_TRUE(
        page.waitFor("document.querySelector('.catDisc .coverArt')?.complete && "
                     "document.querySelector('.catDisc .coverArt').naturalWidth === 96"));
    EXPECT_EQ(card(page), (json{{"title", "So What"},
                                {"byline", "Miles Davis — Kind of Blue"},
                                {"cover", localUrl(page, cover.string())},
                                {"coverShown", true},
                                {"note", false},
                                {"topBar", "So What"}}));

    const auto metadata = panel.metadataWhen([](GVariant* m) {
      return entry(m, "xesam:title") == "So What" && !entry(m, "mpris:artUrl").empty();
    });
    ASSERT_TRUE(metadata);
    EXPECT_EQ(entry(metadata.get(), "xesam:title"), "So What");
    EXPECT_EQ(entry(metadata.get(), "xesam:artist"), "Miles Davis");
    EXPECT_EQ(entry(metadata.get(), "xesam:album"), "Kind of Blue");
    EXPECT_EQ(entry(metadata.get(), "xesam:trackNumber"), "1");
    const gtk::GCharPtr artUrl(g_filename_to_uri(cover.c_str(), nullptr, nullptr));
    EXPECT_EQ(entry(metadata.get(), "mpris:artUrl"), artUrl.get());

    // Paused, so the pictures show this track in both themes.
    choose(page, ".playButton");
    ASSERT_TRUE(page.waitFor("window.player().paused"));
    page.screenshot("tagged-ambrix");
    ASSERT_TRUE(fixtures::chooseNativeTheme(page));
    ASSERT_TRUE(
        page.waitFor("getComputedStyle(document.body).backgroundColor === 'rgb(236, 236, 236)' && "
                     "window.colour('.playButton', 'backgroundColor') === 'rgb(0, 122, 255)'"));
    EXPECT_EQ(card(page)["title"], "So What");
    EXPECT_EQ(card(page)["coverShown"], true);
    page.screenshot("tagged-native");

    // Without tags the file name and path stay; the picture beside it is the cover.
    choose(page, ".queueItem:nth-child(3)");
    ASSERT_TRUE(fixtures::playing(page, "c.wav"));
    ASSERT_TRUE(page.waitFor("document.querySelector('.catDisc .coverArt')?.naturalWidth === 64"));
    EXPECT_EQ(card(page)["title"], "c.wav");
    EXPECT_EQ(card(page)["byline"], (music() / "Side" / "c.wav").string());
    const gtk::GCharPtr sideUrl(g_filename_to_uri(sideCover.c_str(), nullptr, nullptr));
    const auto untagged =
        panel.metadataWhen([&](GVariant* m) { return entry(m, "mpris:artUrl") == sideUrl.get(); });
    EXPECT_EQ(entry(untagged.get(), "xesam:title"), "c.wav");
    EXPECT_EQ(entry(untagged.get(), "xesam:artist"), "");
    EXPECT_EQ(entry(untagged.get(), "xesam:trackNumber"), "");

    // No cover: the disc keeps its note.
    choose(page, ".queueItem:nth-child(4)");
    ASSERT_TRUE(fixtures::playing(page, "d.wav"));
    EXPECT_EQ(card(page)["note"], true);
    EXPECT_EQ(card(page)["cover"], nullptr);
    const auto plain =
        panel.metadataWhen([](GVariant* m) { return entry(m, "xesam:title") == "d.wav"; });
    EXPECT_EQ(entry(plain.get(), "mpris:artUrl"), "");

    // The panel is pointed only at covers the host kept, whatever the page reports. The page
    // reports on changes of its own, so the forged report is sent until the panel shows it.
    const auto forged = json{
        {"track",
         {{"id", "/app/quorl/player/track/9"},
          {"title", "forged"},
          {"path", ""},
          {"cover", (music() / "Side" / "FOLDER.JPG").string()}}},
        {"volume", 1}}.dump();
    gtk::GVariantPtr shown;
    ASSERT_TRUE(spinUntil(
        [&] {
          EXPECT_EQ(fixtures::invoke(page, "report_now_playing", forged)["ok"], true);
          shown = panel.metadata();
          return shown && entry(shown.get(), "xesam:title") == "forged";
        },
        20s));
    EXPECT_EQ(entry(shown.get(), "mpris:artUrl"), "");
  });
}

TEST(TrackTags, HostileTagsFallBackToTheFileNameWithoutHoldingUpTheQueue) {
  // A picture of 50 MB behind a real PNG signature, a title that is not UTF-8, an artist of
  // 300 KB laced with control characters and an album of nothing but them.
  std::string artist;
  while (artist.size() < 300 * 1024) artist += "A\x01";
  const std::string huge = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(50 << 20, '\0');
  fixtures::writeFile(
      music() / "hostile.mp3",
      id3Tagged({id3Frame("TIT2", std::string("\x03\xFF\xFE\xC3(", 5)),
                 id3Frame("TPE1", "\x03" + artist), id3Frame("TALB", "\x03\x01\x02\x7F"),
                 id3Frame("APIC", std::string("\0image/png\0\x03\0", 13) + huge)},
                4));
  fixtures::writeTone("after.wav", 3);

  runPlayer([&](Page& page) {
    PanelClient panel;
    ASSERT_EQ(launch({"hostile.mp3", "after.wav"}, music()), 0);
    // Both analysed: the hostile file held no worker up for the one after it.
    ASSERT_TRUE(fixtures::waitUntil(
        page,
        "JSON.stringify(window.player().names) === '[\"hostile.mp3\",\"after.wav\"]' && "
        "window.player().statuses.every((s) => s.includes(':'))"));
    const auto answer = decode(page, music() / "hostile.mp3");
    ASSERT_EQ(answer["ok"], true) << answer.dump().substr(0, 2000);
    const auto& tags = answer["value"]["tags"];
    EXPECT_FALSE(tags.contains("title")) << tags.dump().substr(0, 2000);
    EXPECT_FALSE(tags.contains("album")) << tags.dump().substr(0, 2000);
    EXPECT_EQ(tags["artist"], std::string(1024, 'A'));
    EXPECT_FALSE(answer["value"].contains("cover"));
    EXPECT_FALSE(fs::exists(coverFolder()) && !fs::is_empty(coverFolder()));

    ASSERT_TRUE(fixtures::playing(page, "hostile.mp3"));
    EXPECT_EQ(card(page), (json{{"title", "hostile.mp3"},
                                {"byline", std::string(1024, 'A')},
                                {"cover", nullptr},
                                {"coverShown", false},
                                {"note", true},
                                {"topBar", "hostile.mp3"}}));
    const auto metadata =
        panel.metadataWhen([](GVariant* m) { return !entry(m, "xesam:artist").empty(); });
    EXPECT_EQ(entry(metadata.get(), "xesam:title"), "hostile.mp3");
    EXPECT_EQ(entry(metadata.get(), "xesam:artist"), std::string(1024, 'A'));
    EXPECT_EQ(entry(metadata.get(), "xesam:album"), "");
    EXPECT_EQ(entry(metadata.get(), "mpris:artUrl"), "");
  });
}

}  // namespace
}  // namespace quorl::e2e
