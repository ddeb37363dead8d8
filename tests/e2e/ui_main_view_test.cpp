// The main view in the real web view: what a first start shows, and files dropped on the window.
//
// A drop is made in the page: real File objects in a DataTransfer, carried by drag events that
// bubble from an element of the view, as the web view delivers a drag from the desktop.
#include <gtest/gtest.h>

#include <string>

#include "player_harness.h"

namespace quorl::e2e {
namespace {

using nlohmann::json;

const char* const formatsHint =
    "MP3, WAV, FLAC, AIFF, OGG, M4A, AAC, Opus, and WebM where the platform decoder supports them.";

// window.drag(type, [[name, mediaType], …], selector) dispatches one drag event carrying new
// files and answers whether the view cancelled it; window.view() reads what the view shows.
void installHelpers(Page& page) {
  page.eval(R"js(
    window.drag = (type, files = [], selector = ".appShell") => {
      const dataTransfer = new DataTransfer();
      for (const [name, mediaType] of files) {
        // A name always comes with the same bytes and time: a name dropped twice is one file.
        const bytes = new TextEncoder().encode(`${name} bytes`);
        dataTransfer.items.add(new File([bytes], name, { type: mediaType, lastModified: 1700000000000 }));
      }
      const event = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer });
      return !document.querySelector(selector).dispatchEvent(event);
    };
    window.view = () => ({
      shell: document.querySelector(".appShell").className,
      dropHint: text(".dropHint"),
      brandLine: text(".brandText p"),
      heading: text(".trackMeta h2"),
      detail: text(".trackMeta p"),
      count: text(".panelHeader p"),
      emptyQueue: text(".emptyQueue"),
      positions: texts(".queueItem .queueIndex"),
      names: texts(".queueItem .queueName"),
      statuses: texts(".queueItem .queueStatus"),
      active: [...document.querySelectorAll(".queueItem")].flatMap((e, i) =>
        e.classList.contains("active") ? [i] : []),
      paused: window.player().paused,
    });
  )js");
}

json view(Page& page) { return page.eval("return window.view();"); }

json emptyView() {
  return {{"shell", "appShell"},
          {"dropHint", nullptr},
          {"brandLine", "Local files. Cat energy. Real playback."},
          {"heading", "Drop audio files here"},
          {"detail", formatsHint},
          {"count", "No tracks yet"},
          {"emptyQueue", "Open some audio"},
          {"positions", json::array()},
          {"names", json::array()},
          {"statuses", json::array()},
          {"active", json::array()},
          {"paused", true}};
}

// The queue as the view shows it after drops, the first file current and nothing played. Only
// the current entry is analysed, and the dropped bytes are no audio: it shows "err".
json queuedView(const json& names) {
  json positions = json::array(), statuses = json::array();
  for (std::size_t i = 0; i < names.size(); ++i) {
    positions.push_back((i < 9 ? "0" : "") + std::to_string(i + 1));
    statuses.push_back(i == 0 ? "err" : "--");
  }
  const std::string first = names.at(0);
  return {{"shell", "appShell"},
          {"dropHint", nullptr},
          {"brandLine", first},
          {"heading", first},
          // Dropped files have no path to show.
          {"detail", formatsHint},
          {"count", std::to_string(names.size()) + (names.size() == 1 ? " track" : " tracks")},
          {"emptyQueue", nullptr},
          {"positions", positions},
          {"names", names},
          {"statuses", statuses},
          {"active", json::array({0})},
          {"paused", true}};
}

// Whether one element's box lies within another's.
bool within(const json& inner, const json& outer) {
  return inner["left"] >= outer["left"] && inner["top"] >= outer["top"] &&
         inner["right"] <= outer["right"] && inner["bottom"] <= outer["bottom"];
}

TEST(MainView, StartsEmptyAndQueuesDroppedAudioFilesWithoutPlaying) {
  runPlayer([](Page& page) {
    installHelpers(page);
    EXPECT_EQ(view(page), emptyView());
    EXPECT_EQ(page.eval(R"js(
      return {
        title: text(".brandText h1"),
        eyebrow: text(".trackMeta .eyebrow"),
        open: text(".topActions .secondaryButton"),
        preferences: document.querySelector(".topActions .iconButton").getAttribute("aria-label"),
        // Lucide names its glyphs in the class list.
        icons: [...document.querySelectorAll("svg")].map((icon) => icon.classList[1]),
      };
    )js"),
              json({{"title", "Quorl Player"},
                    {"eyebrow", "Now Playing"},
                    {"open", "Open"},
                    {"preferences", "Open preferences"},
                    {"icons",
                     {"lucide-folder-open", "lucide-settings", "lucide-skip-back", "lucide-play",
                      "lucide-skip-forward", "lucide-shuffle", "lucide-waves-horizontal",
                      "lucide-volume-2", "lucide-folder-open"}}}));

    // The card holds its rows within its own box at the window's first size; the queue panel
    // keeps its column and the window itself does not scroll.
    const json card = page.eval("return window.box('.nowPlaying');");
    EXPECT_TRUE(within(page.eval("return window.box('.visualizer');"), card))
        << page.eval("return window.box('.visualizer');") << " is not within " << card;
    EXPECT_TRUE(within(card, page.eval("return window.box('.appShell');")));
    EXPECT_EQ(page.eval("return window.box('.queuePanel').width;"), 320);
    EXPECT_EQ(page.eval("return document.scrollingElement.scrollHeight;"),
              page.eval("return innerHeight;"));
    page.screenshot("empty");

    // Anything dragged over the view is allowed to drop and shows the hint, until it leaves.
    EXPECT_EQ(page.eval("return window.drag('dragover', [['a.wav', 'audio/wav']]);"), true);
    ASSERT_TRUE(page.waitFor("document.querySelector('.appShell.dropActive .dropHint')"));
    EXPECT_EQ(page.eval("return window.view().dropHint;"), "Drop to add to the queue");
    page.screenshot("drag-over");
    page.eval("window.drag('dragleave');");
    ASSERT_TRUE(page.waitFor("!document.querySelector('.dropActive, .dropHint')"));

    // A drop of files none of which is audio adds nothing, and still ends the drag.
    page.eval("window.drag('dragover', [['notes.txt', 'text/plain']]);");
    ASSERT_TRUE(page.waitFor("document.querySelector('.dropActive')"));
    EXPECT_EQ(page.eval(R"js(
      return window.drag("drop", [["notes.txt", "text/plain"], ["cover.png", "image/png"],
                                  ["mix.aiffx", ""], ["wav", ""]]);
    )js"),
              true)
        << "the web view would have opened the dropped file";
    ASSERT_TRUE(page.waitFor("!document.querySelector('.dropActive')"));
    EXPECT_EQ(view(page), emptyView());

    // The first audio file dropped on an empty queue becomes current; nothing plays.
    page.eval("window.drag('dragover', [['a.wav', 'audio/wav']]);");
    EXPECT_EQ(page.eval("return window.drag('drop', [['a.wav', 'audio/wav']]);"), true);
    ASSERT_TRUE(page.waitFor("document.querySelector('.queueStatus')?.textContent === 'err'"));
    EXPECT_EQ(view(page), queuedView(json::array({"a.wav"})));

    // Later drops append the audio files among them in drop order, on any part of the view,
    // and keep the current track. The filter goes by media type or by extension in any case.
    page.eval("window.drag('dragover', [], '.queuePanel');");
    EXPECT_EQ(page.eval(R"js(
      return window.drag("drop", [
        ["notes.txt", "text/plain"], ["SONG.FLAC", ""], ["tape.aif", ""], ["loop.aiff", ""],
        ["cover.png", "image/png"], ["theme.mid", "audio/midi"], ["take.Opus", ""],
      ], ".trackMeta h2");
    )js"),
              true);
    ASSERT_TRUE(page.waitFor("document.querySelectorAll('.queueItem').length === 6"));
    EXPECT_EQ(view(page), queuedView(json::array({"a.wav", "SONG.FLAC", "tape.aif", "loop.aiff",
                                                  "theme.mid", "take.Opus"})));

    // Past nine entries the labels grow to two digits of their own, and the list scrolls
    // inside its panel while the window stays put. A file dropped again is queued again.
    page.eval(R"js(
      window.drag("dragover");
      window.drag("drop", [["a.wav", "audio/wav"], ["b.mp3", ""], ["c.ogg", ""], ["d.oga", ""],
                           ["e.m4a", ""], ["f.aac", ""], ["g.webm", ""]]);
    )js");
    ASSERT_TRUE(page.waitFor("document.querySelectorAll('.queueItem').length === 13"));
    EXPECT_EQ(view(page), queuedView(json::array({"a.wav", "SONG.FLAC", "tape.aif", "loop.aiff",
                                                  "theme.mid", "take.Opus", "a.wav", "b.mp3",
                                                  "c.ogg", "d.oga", "e.m4a", "f.aac", "g.webm"})));
    EXPECT_EQ(page.eval(R"js(
      const list = document.querySelector(".queueList");
      return list.scrollHeight > list.clientHeight;
    )js"),
              true);
    EXPECT_TRUE(within(page.eval("return window.box('.queueList');"),
                       page.eval("return window.box('.queuePanel');")));
    EXPECT_EQ(page.eval("return document.scrollingElement.scrollHeight;"),
              page.eval("return innerHeight;"));
    page.screenshot("queue");

    // The file dropped again has an entry of its own: choosing it picks it, not its first copy.
    page.eval("document.querySelectorAll('.queueItem')[6].click();");
    ASSERT_TRUE(
        page.waitFor("document.querySelectorAll('.queueItem')[6].classList.contains('active')"));
    EXPECT_EQ(page.eval("return window.view().active;"), json::array({6}));

    // A narrow window puts the queue below the whole card and lets the page scroll instead.
    int width = 0, height = 0;
    gtk_window_get_default_size(page.window(), &width, &height);
    gtk_window_set_default_size(page.window(), 900, height);
    ASSERT_TRUE(page.waitFor("innerWidth === 900"));
    const json narrowCard = page.eval("return window.box('.nowPlaying');");
    EXPECT_TRUE(within(page.eval("return window.box('.visualizer');"), narrowCard));
    EXPECT_GE(page.eval("return window.box('.queuePanel').top;"), narrowCard["bottom"]);
    EXPECT_GT(page.eval("return document.scrollingElement.scrollHeight;"),
              page.eval("return innerHeight;"));
    page.screenshot("narrow");
  });
}

}  // namespace
}  // namespace quorl::e2e
