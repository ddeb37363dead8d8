/*
 * Checks playlists in both directions. Reading goes in two steps: parsePlaylist turns the bytes of
 * one of four formats into entries as text, and playlistEntryPath then resolves an entry against
 * the playlist's folder, or gives nothing if it names no local file. Writing turns items into M3U8
 * text, with paths relative to the folder where possible, and counts the items it had to leave
 * out. The writer's first test feeds its output through both reading steps, so reader and writer
 * must agree on the format.
 */
#include "lib/playlists.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/playlist_writer.h"
#include "temp_dir.h"

namespace quorl {
namespace {

using Entries = std::vector<std::string>;

TEST(PlaylistsTest, ReadsEntriesInOrder) {
  struct Case {
    const char* name;
    PlaylistFormat format;
    std::string bytes;
    Entries entries;
  };
  // In the first pls row the entries are ordered by the number in the key, not by their place in
  // the file: file1 stands after File2 yet comes first, and the second File2 is dropped. XSPF
  // takes the first location of each track and skips a track without one. A relative location is
  // percent-decoded here, so a%20b.mp3 becomes "a b.mp3", while a file: address stays encoded
  // until playlistEntryPath decodes it.
  const std::vector<Case> cases = {
      {"m3u: comments and blank lines skipped",
       PlaylistFormat::M3u,
       "#EXTM3U\n#EXTINF:12,A - B\na.mp3\n\n  b.mp3  \n#c.mp3\n",
       {"a.mp3", "b.mp3"}},
      {"m3u: CRLF, LF and lone CR",
       PlaylistFormat::M3u,
       "a.mp3\r\nb.mp3\rc.mp3\nd.mp3",
       {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}},
      {"m3u8: a byte order mark is not part of the first entry",
       PlaylistFormat::M3u8,
       "\xEF\xBB\xBF/m/a.mp3\n",
       {"/m/a.mp3"}},
      {"m3u: Latin-1 read as such", PlaylistFormat::M3u, "caf\xE9.mp3\n", {"caf\xC3\xA9.mp3"}},
      {"m3u: UTF-8 kept as it is", PlaylistFormat::M3u, "caf\xC3\xA9.mp3\n", {"caf\xC3\xA9.mp3"}},
      {"m3u: nothing but comments", PlaylistFormat::M3u, "#EXTM3U\r\n", {}},
      {"pls: by number, titles and lengths ignored",
       PlaylistFormat::Pls,
       "[Playlist]\r\nFile2=b.mp3\r\nTitle2=B\r\nfile1 = a.mp3\r\nFile2=again.mp3\r\n"
       "NumberOfEntries=2\r\nVersion=2\r\n",
       {"a.mp3", "b.mp3"}},
      {"pls: comments and a key without a number",
       PlaylistFormat::Pls,
       "; saved\n[playlist]\nFileX=x.mp3\nFile=y.mp3\nFile3=c.mp3\n",
       {"c.mp3"}},
      {"xspf: locations of the track list",
       PlaylistFormat::Xspf,
       "<?xml version=\"1.0\"?><!-- saved --><playlist version=\"1\" "
       "xmlns=\"http://xspf.org/ns/0/\"><trackList><track><location>a%20b.mp3</location>"
       "<location>second.mp3</location></track><track><title>t</title></track><track>"
       "<location><![CDATA[c&d.mp3]]></location></track><track><location> "
       "file:///m/%C3%A9.mp3 </location></track></trackList></playlist>",
       {"a b.mp3", "c&d.mp3", "file:///m/%C3%A9.mp3"}},
      {"xspf: references and a prefix",
       PlaylistFormat::Xspf,
       "<x:playlist xmlns:x=\"http://xspf.org/ns/0/\"><x:trackList><x:track><x:location>"
       "R&amp;B &#x2F;&#233;.mp3</x:location></x:track></x:trackList></x:playlist>",
       {"R&B /\xC3\xA9.mp3"}},
      {"xspf: a location outside a track is no entry",
       PlaylistFormat::Xspf,
       "<playlist><location>x.mp3</location><trackList/></playlist>",
       {}},
  };
  for (const auto& [name, format, bytes, entries] : cases) {
    const auto parsed = parsePlaylist(format, bytes);
    ASSERT_TRUE(parsed.ok()) << name << ": " << parsed.error().message;
    EXPECT_EQ(parsed.value(), entries) << name;
  }
}

TEST(PlaylistsTest, RefusesWhatIsNoPlaylistWithAReason) {
  struct Case {
    const char* name;
    PlaylistFormat format;
    std::string bytes;
    std::string reason;
  };
  // The loop includes 10000 itself, so it writes 10001 lines, one more than the limit.
  const std::string tenThousandAndOne = [] {
    std::string lines;
    for (int i = 0; i <= 10000; ++i) lines += "a.mp3\n";
    return lines;
  }();
  // The reasons are compared word for word, so changing a message means changing it here too. M3U
  // accepts the byte E9 as Latin-1 in the test above, but M3U8 and XSPF must be UTF-8 and refuse
  // it. The binary row passes its length of 5 because the string would otherwise end at the first
  // NUL and lose the bytes that matter.
  const std::vector<Case> cases = {
      {"m3u8 in Latin-1", PlaylistFormat::M3u8, "caf\xE9.mp3\n", "it is not UTF-8 text"},
      {"xspf in Latin-1", PlaylistFormat::Xspf, "<playlist>\xE9</playlist>",
       "it is not UTF-8 text"},
      {"a binary file", PlaylistFormat::M3u, std::string("ID3\0\0", 5), "it is not a text file"},
      {"too large", PlaylistFormat::M3u, std::string(kPlaylistByteLimit + 1, 'a'),
       "it is larger than 4 MB"},
      {"too many entries", PlaylistFormat::M3u, tenThousandAndOne,
       "it names more than 10000 entries"},
      {"pls without its header", PlaylistFormat::Pls, "File1=a.mp3\n",
       "it does not begin with [playlist]"},
      {"empty pls", PlaylistFormat::Pls, "", "it does not begin with [playlist]"},
      {"xspf: another root", PlaylistFormat::Xspf, "<html><trackList/></html>",
       "it is not a well-formed XSPF playlist"},
      {"xspf: tags that do not nest", PlaylistFormat::Xspf,
       "<playlist><trackList><track></trackList></track></playlist>",
       "it is not a well-formed XSPF playlist"},
      {"xspf: unclosed", PlaylistFormat::Xspf, "<playlist><trackList>",
       "it is not a well-formed XSPF playlist"},
      {"xspf: unknown entity", PlaylistFormat::Xspf,
       "<playlist><trackList><track><location>&nbsp;</location></track></trackList></playlist>",
       "it is not a well-formed XSPF playlist"},
      {"xspf: a document type", PlaylistFormat::Xspf,
       "<!DOCTYPE playlist [<!ENTITY a \"aaaa\">]><playlist/>",
       "it is not a well-formed XSPF playlist"},
      {"xspf: text outside the root", PlaylistFormat::Xspf, "junk<playlist/>",
       "it is not a well-formed XSPF playlist"},
      {"empty xspf", PlaylistFormat::Xspf, "", "it is not a well-formed XSPF playlist"},
  };
  for (const auto& [name, format, bytes, reason] : cases) {
    const auto parsed = parsePlaylist(format, bytes);
    ASSERT_FALSE(parsed.ok()) << name;
    EXPECT_EQ(parsed.error().message, reason) << name;
  }
}

TEST(PlaylistsTest, XspfRefusesNestingBeyondItsLimit) {
  // The 40 inner elements all close in order, so the nesting depth is what must cause the refusal,
  // not a badly formed document.
  std::string deep = "<playlist>";
  for (int i = 0; i < 40; ++i) deep += "<e>";
  for (int i = 0; i < 40; ++i) deep += "</e>";
  deep += "</playlist>";
  EXPECT_FALSE(parsePlaylist(PlaylistFormat::Xspf, deep).ok());
}

// The last extension decides, whatever its case, so a.m3u.mp3 is not a playlist. A name needs
// something before the extension: .m3u alone does not count, and neither does m3u without a dot.
TEST(PlaylistsTest, KnowsPlaylistsByTheirNames) {
  EXPECT_EQ(playlistFormatOf("Mix.M3U"), PlaylistFormat::M3u);
  EXPECT_EQ(playlistFormatOf("a.m3u8"), PlaylistFormat::M3u8);
  EXPECT_EQ(playlistFormatOf("radio.Pls"), PlaylistFormat::Pls);
  EXPECT_EQ(playlistFormatOf("x.xspf"), PlaylistFormat::Xspf);
  EXPECT_EQ(playlistFormatOf(".m3u"), std::nullopt);
  EXPECT_EQ(playlistFormatOf("a.m3u.mp3"), std::nullopt);
  EXPECT_EQ(playlistFormatOf("m3u"), std::nullopt);
}

TEST(PlaylistsTest, EntriesNameLocalFilesOnly) {
  struct Case {
    const char* entry;
    std::optional<std::string> path;
  };
  // A relative entry is joined to /lists with its ".." left in place, and backslashes become
  // slashes, but a path with a drive letter is refused. A file: address may have no host or
  // localhost; its query and fragment are cut off and its escapes decoded. The escape %zz is not
  // valid hexadecimal, and %00 would put a NUL into the path, where C file functions would take
  // the name to end.
  const std::vector<Case> cases = {
      {"a.mp3", "/lists/a.mp3"},
      {"sub/a.mp3", "/lists/sub/a.mp3"},
      {"../a.mp3", "/lists/../a.mp3"},
      {"Music\\Album\\a.mp3", "/lists/Music/Album/a.mp3"},
      {"/m/a.mp3", "/m/a.mp3"},
      {"file:///m/a%20b.mp3", "/m/a b.mp3"},
      {"FILE://localhost/m/a.mp3", "/m/a.mp3"},
      {"file:/m/a.mp3", "/m/a.mp3"},
      {"file:///m/a.mp3?x=1#t=2", "/m/a.mp3"},
      {"file://server/m/a.mp3", std::nullopt},
      {"file:///m/%zz.mp3", std::nullopt},
      {"file:///m/a%00.mp3", std::nullopt},
      {"file://", std::nullopt},
      {"http://radio.example/stream", std::nullopt},
      {"https://example.org/a.mp3", std::nullopt},
      {"smb://nas/a.mp3", std::nullopt},
      {"C:\\Music\\a.mp3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [entry, path] : cases) {
    EXPECT_EQ(playlistEntryPath(entry, "/lists"), path) << entry;
  }
}

TEST(PlaylistWriterTest, WritesM3u8ThatReadsBackToTheSamePaths) {
  // Lengths are rounded to whole seconds, 61.4 to 61 and 200.6 to 201, and an unknown one is
  // written as -1. An empty artist is treated like a missing one, so no " - " appears. A line
  // break in a title can become a space, but one in a path can't be changed without naming another
  // file, so that item is left out, as is the relative path: two in all.
  const std::vector<PlaylistItem> items = {
      {"/home/u/Music/Album/01 Intro.mp3", 61.4, "Artist", "Intro"},
      {"/home/u/Music/#1 Hit.flac", std::nullopt, std::nullopt, "#1 Hit"},
      {"/srv/other/b.ogg", 200.6, "", "Line\nbreak"},
      {"/home/u/Music/bad\nname.mp3", 1.0, std::nullopt, "x"},
      {"relative.mp3", 1.0, std::nullopt, "x"},
  };
  const auto written = writeM3u8(items, "/home/u/Music");
  EXPECT_EQ(written.text,
            "#EXTM3U\n"
            "#EXTINF:61,Artist - Intro\n"
            "Album/01 Intro.mp3\n"
            "#EXTINF:-1,#1 Hit\n"
            "./#1 Hit.flac\n"
            "#EXTINF:201,Line break\n"
            "/srv/other/b.ogg\n");
  EXPECT_EQ(written.leftOut, 2u);

  // Without the "./" in front, "#1 Hit.flac" would be read as a comment and lost. The prefix
  // remains when the entry is joined to the folder, so that path comes back as the same file with
  // a different spelling.
  const auto read = parsePlaylist(PlaylistFormat::M3u8, written.text);
  ASSERT_TRUE(read.ok());
  std::vector<std::string> paths;
  for (const auto& entry : read.value()) {
    // An entry that does not resolve becomes "?", so it shows up in the comparison below instead
    // of being dropped.
    paths.push_back(playlistEntryPath(entry, "/home/u/Music").value_or("?"));
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/home/u/Music/Album/01 Intro.mp3",
                                             "/home/u/Music/./#1 Hit.flac", "/srv/other/b.ogg"}));
}

TEST(PlaylistWriterTest, AFolderThatIsOnlyAPrefixKeepsPathsAbsolute) {
  // /home/u/Music is a prefix of /home/u/Music2/a.mp3 as text but not as a folder. The match must
  // end at a slash, or the entry would be cut in the middle of a folder's name.
  const auto written =
      writeM3u8({{"/home/u/Music2/a.mp3", 1.0, std::nullopt, "a"}}, "/home/u/Music");
  EXPECT_EQ(written.text, "#EXTM3U\n#EXTINF:1,a\n/home/u/Music2/a.mp3\n");
}

TEST(PlaylistWriterTest, SavesInPlaceOfWhatTheFileHeldRelativeToItsFolder) {
  testing::TempDir dir;
  // The file already holds an entry, old.mp3, so the read below shows that saving replaces the
  // content rather than adding to it.
  const auto file = dir.file("lists/Mix.m3u8", "#EXTM3U\nold.mp3\n");
  const auto saved =
      savePlaylistFile(file.string(), {{(dir / "lists/sub/a.mp3").string(), 2.0, "A", "a"},
                                       {"/elsewhere/b.mp3", std::nullopt, std::nullopt, "b"},
                                       {"not/absolute.mp3", std::nullopt, std::nullopt, "c"}});
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  // The value returned is the number of items left out, here the one whose path is not absolute;
  // leaving it out does not make the save fail.
  EXPECT_EQ(saved.value(), 1u);
  EXPECT_EQ(dir.read("lists/Mix.m3u8"),
            "#EXTM3U\n#EXTINF:2,A - a\nsub/a.mp3\n#EXTINF:-1,b\n/elsewhere/b.mp3\n");
  EXPECT_FALSE(savePlaylistFile("Mix.m3u8", {}).ok());
}

}  // namespace
}  // namespace quorl
