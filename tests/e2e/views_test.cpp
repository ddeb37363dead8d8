// What a person sees in the real web view: the layout at the window's first size and a narrow
// one, both themes (the system's appearance switched through the desktop's settings portal, which
// this test plays on the private session bus), reduced motion, the preferences panel, the
// waveform as a seek bar and the visualizer's pixels. Screenshots of each theme go to the test's
// artifact folder.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "pictures.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;
using fixtures::music;
using fixtures::storedPreferences;
using nlohmann::json;

json box(Page& page, const std::string& selector) {
  return page.eval("return window.box(" + json(selector).dump() + ");");
}

std::string colour(Page& page, const std::string& selector, const std::string& property) {
  return page
      .eval("return window.colour(" + json(selector).dump() + ", " + json(property).dump() + ");")
      .get<std::string>();
}

void click(Page& page, const std::string& selector) {
  page.eval("window.click(" + json(selector).dump() + ");");
}

TEST(Views, TheLayoutHoldsItsRowsAtTheFirstSizeAndInANarrowWindow) {
  runPlayer([](Page& page) {
    EXPECT_EQ(box(page, ".topBar")["height"], 64);
    EXPECT_EQ(box(page, ".queuePanel")["width"], 320);
    EXPECT_EQ(box(page, ".waveform")["height"], 78);
    EXPECT_EQ(box(page, ".playButton")["width"], 66);
    EXPECT_EQ(box(page, ".playButton")["height"], 66);
    EXPECT_EQ(page.eval("return document.querySelectorAll('.waveformBar').length;"), 96);
    // Without a current track the row is a plain block that does not seek.
    EXPECT_EQ(page.eval("return document.querySelector('.waveform').tagName;"), "DIV");
    EXPECT_EQ(page.eval("return [...document.querySelectorAll('.timeRow span')]"
                        ".map((e) => e.textContent);"),
              json({"0:00", "0:00"}));
    // The card's rows stand in order, each below the one before.
    const auto order = page.eval(R"js(
      return [".albumBadge", ".trackMeta", ".visualizer", ".timeline", ".transport",
              ".purrActions", ".volumeControl"].map((s) => window.box(s).top);
    )js");
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_GT(order[i], order[i - 1]) << i;
    // The rows fit in the card, which does not scroll; nor does the window.
    EXPECT_EQ(
        page.eval("const card = document.querySelector('.nowPlaying');"
                  "return card.scrollHeight === card.clientHeight &&"
                  "  window.box('.volumeControl').bottom <= window.box('.nowPlaying').bottom;"),
        true);
    EXPECT_EQ(page.eval("return document.scrollingElement.scrollHeight === innerHeight;"), true);

    gtk_window_set_default_size(page.window(), 900, 700);
    ASSERT_TRUE(page.waitFor("window.innerWidth === 900"));
    EXPECT_GE(box(page, ".queuePanel")["top"].get<double>(),
              box(page, ".nowPlaying")["bottom"].get<double>())
        << "at 980 px and below the queue stands under the card";
    EXPECT_GE(box(page, ".queuePanel")["height"].get<double>(), 260);
    // The card grows with its rows here, so the art and the visualizer keep their full heights.
    EXPECT_GE(box(page, ".catDisc")["height"].get<double>(), 132);
    EXPECT_GE(box(page, ".visualizer")["height"].get<double>(), 170);
    page.screenshot("narrow");
  });
}

// The settings portal of a desktop, played by the test: answers Read with its colour scheme and
// announces each change.
class FakePortal {
 public:
  FakePortal() {
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    const gtk::Owned<GDBusNodeInfo, g_dbus_node_info_unref> info(
        g_dbus_node_info_new_for_xml(R"xml(
      <node><interface name="org.freedesktop.portal.Settings">
        <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
          <arg type="v" direction="out"/></method>
        <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
      </interface></node>)xml",
                                     nullptr));
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer data) {
          const auto scheme = static_cast<FakePortal*>(data)->scheme_;
          g_dbus_method_invocation_return_value(
              invocation,
              g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))));
        },
        nullptr,
        nullptr,
        {}};
    registration_ =
        g_dbus_connection_register_object(bus_.get(), "/org/freedesktop/portal/desktop",
                                          info->interfaces[0], &vtable, this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(bus_.get(), "org.freedesktop.portal.Desktop",
                                          G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                          nullptr);
  }
  ~FakePortal() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_.get(), registration_);
  }
  void set(guint32 scheme) {
    scheme_ = scheme;
    g_dbus_connection_emit_signal(bus_.get(), nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(scheme)),
                                  nullptr);
  }

 private:
  gtk::GObjectPtr<GDBusConnection> bus_;
  guint registration_ = 0;
  guint owner_ = 0;
  guint32 scheme_ = 2;  // prefers light
};

TEST(Views, ThemesColourTheViewAndOsDefaultFollowsTheDesktop) {
  FakePortal portal;
  runPlayer([&](Page& page) {
    ASSERT_TRUE(page.waitFor("document.documentElement.dataset.theme === 'ambrix'"));
    EXPECT_EQ(colour(page, "body", "backgroundColor"), "rgb(8, 9, 9)");
    EXPECT_EQ(colour(page, ".playButton", "backgroundColor"), "rgb(245, 158, 11)");
    EXPECT_EQ(colour(page, ".eyebrow", "color"), "rgb(245, 158, 11)");
    EXPECT_EQ(colour(page, ".visualizer", "backgroundColor"), "rgb(6, 8, 8)");
    page.screenshot("ambrix");

    ASSERT_TRUE(fixtures::chooseNativeTheme(page));
    // Buttons ease into their new colours.
    EXPECT_TRUE(
        page.waitFor("getComputedStyle(document.body).backgroundColor === 'rgb(236, 236, 236)'"));
    EXPECT_TRUE(
        page.waitFor("window.colour('.playButton', 'backgroundColor') === 'rgb(0, 122, 255)'"));
    page.screenshot("native-light");

    portal.set(1);  // the desktop turns dark
    EXPECT_TRUE(
        page.waitFor("getComputedStyle(document.body).backgroundColor === 'rgb(30, 30, 30)'"));
    EXPECT_TRUE(
        page.waitFor("window.colour('.playButton', 'backgroundColor') === 'rgb(10, 132, 255)'"));
    page.screenshot("native-dark");
    portal.set(2);
    EXPECT_TRUE(
        page.waitFor("getComputedStyle(document.body).backgroundColor === 'rgb(236, 236, 236)'"));
    EXPECT_TRUE(spinUntil([] { return storedPreferences().value("theme", "") == "native"; }, 10s));
  });
}

// What the window shows of the view: the controls that lie (partly) outside it, the boxes that
// scroll because their content does not fit, and the card's rows.
const char* const kLayoutScript = R"js(
  const name = (e) => e.getAttribute("aria-label") || e.textContent.trim() ||
                      `${e.type} in .${e.parentElement.className}`;
  const outside = [...document.querySelectorAll("button, input, select, textarea, a[href]")]
    .filter((e) => e.getClientRects().length > 0)
    .filter((e) => {
      const r = e.getBoundingClientRect();
      return r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight;
    })
    .map(name);
  // Boxes a person could scroll: the window, and those whose overflow scrolls. (Text cut short
  // in a box of hidden overflow is not among them.)
  const scrollable = (overflow) => overflow === "auto" || overflow === "scroll";
  const scrolling = [...document.querySelectorAll("*")]
    .filter((e) => {
      const style = getComputedStyle(e);
      return (scrollable(style.overflowY) && e.scrollHeight > e.clientHeight) ||
             (scrollable(style.overflowX) && e.scrollWidth > e.clientWidth);
    })
    .map((e) => e.className);
  const page = document.scrollingElement;
  if (page.scrollHeight > innerHeight || page.scrollWidth > innerWidth) scrolling.push("the window");
  const rows = [".albumBadge", ".trackMeta", ".visualizer", ".timeline", ".transport",
                ".purrActions", ".volumeControl"].map((s) => window.box(s));
  return { outside, scrolling, rows, card: window.box(".nowPlaying"),
           disc: window.box(".catDisc"), height: innerHeight };
)js";

// Every control in view, nothing scrolling and the card's rows one below the other inside it.
void expectEverythingInView(const json& layout) {
  EXPECT_EQ(layout["outside"], json::array()) << "controls outside the window";
  EXPECT_EQ(layout["scrolling"], json::array()) << "boxes that scroll";
  const auto& rows = layout["rows"];
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_GE(rows[i]["top"].get<double>(), rows[i - 1]["bottom"].get<double>()) << "row " << i;
  }
  EXPECT_GE(rows.front()["top"].get<double>(), layout["card"]["top"].get<double>());
  EXPECT_LE(rows.back()["bottom"].get<double>(), layout["card"]["bottom"].get<double>());
}

TEST(Views, EveryControlStaysInViewAsTheWindowGetsShorter) {
  FakePortal portal;
  runPlayer([](Page& page) {
    ASSERT_TRUE(page.waitFor("document.documentElement.dataset.theme === 'ambrix'"));
    int width = 0, height = 0;
    gtk_window_get_default_size(page.window(), &width, &height);
    const auto first = page.eval(kLayoutScript);
    const double firstHeight = first["height"];

    for (const std::string theme : {"ambrix", "native"}) {
      if (theme == "native") {
        ASSERT_TRUE(fixtures::chooseNativeTheme(page));
        // Buttons ease into their new colours; the pictures show where they end.
        ASSERT_TRUE(page.waitFor(
            "getComputedStyle(document.body).backgroundColor === 'rgb(236, 236, 236)' &&"
            "window.colour('.iconButton', 'backgroundColor') === 'rgb(255, 255, 255)'"));
      }
      SCOPED_TRACE(theme);
      {
        SCOPED_TRACE("the first size");
        gtk_window_set_default_size(page.window(), width, height);
        ASSERT_TRUE(page.waitFor("innerHeight === " + json(firstHeight).dump()));
        expectEverythingInView(page.eval(kLayoutScript));
        page.screenshot(theme + "-first-size");
      }
      {
        SCOPED_TRACE("the shortest window");
        // Shorter than the window may be: it stops at its least height.
        gtk_window_set_default_size(page.window(), width, 560);
        ASSERT_TRUE(page.waitFor("innerHeight < " + json(firstHeight).dump()));
        const auto shortest = page.eval(kLayoutScript);
        expectEverythingInView(shortest);
        // The art and the visualizer gave up the height; every other row kept its own.
        EXPECT_LT(shortest["disc"]["height"], first["disc"]["height"]);
        EXPECT_LT(shortest["rows"][2]["height"], first["rows"][2]["height"]);
        for (const std::size_t row : {1, 3, 4, 5, 6}) {
          EXPECT_EQ(shortest["rows"][row]["height"], first["rows"][row]["height"]) << "row " << row;
        }
        page.screenshot(theme + "-shortest");
      }
    }

    // A name and path long enough for many lines take no room the controls need.
    const std::string name(180, 'n');
    fixtures::writeFile(music() / (name + ".wav"), fixtures::wavTone(2));
    ASSERT_EQ(launch({name + ".wav"}, music()), 0);
    ASSERT_TRUE(page.waitFor("window.text('.trackMeta h2') === " + json(name + ".wav").dump()))
        << page.eval("return window.text('.trackMeta h2');");
    expectEverythingInView(page.eval(kLayoutScript));
    page.screenshot("native-shortest-long-name");
  });
}

TEST(Views, ThePanelClosesOnItsBackdropKeepsEveryChoiceAndResetsTheDisplay) {
  runPlayer([](Page& page) {
    ASSERT_TRUE(page.waitFor("document.documentElement.dataset.theme"));
    page.eval(R"js(
      const slider = document.querySelector(".volumeControl input");
      slider.value = "0.3";
      slider.dispatchEvent(new Event("input", { bubbles: true }));
    )js");
    click(page, "[aria-label='Open preferences']");
    ASSERT_TRUE(page.waitFor("document.querySelector('.settingsPanel')"));
    EXPECT_EQ(page.eval("return window.text('.settingsPanel h2');"), "Preferences");
    // Clicks inside the panel keep it open.
    click(page, ".settingsPanel");
    click(page, ".settingsSection h3");
    EXPECT_EQ(page.eval("return Boolean(document.querySelector('.settingsPanel'));"), true);

    click(page, ".segmented button:nth-child(3)");  // "Scope"
    page.eval("document.querySelectorAll('.settingsRow .toggle')[0].click();");
    page.eval("document.querySelectorAll('.settingsRow .toggle')[1].click();");
    click(page, ".choice:nth-child(2)");
    ASSERT_TRUE(spinUntil(
        [] {
          const auto stored = storedPreferences();
          return stored.value("visualizerMode", "") == "waveform" &&
                 stored.value("reduceMotion", false) && stored.value("purrBetweenSongs", false) &&
                 stored.value("theme", "") == "native";
        },
        10s))
        << storedPreferences().dump();
    EXPECT_EQ(page.eval("return [...document.querySelectorAll('.toggle')]"
                        ".map((t) => [t.className, t.getAttribute('aria-pressed')]);"),
              // The third, keeping the queue, is on from the start; the fourth, shuffle, off.
              json::array({json::array({"toggle on", "true"}), json::array({"toggle on", "true"}),
                           json::array({"toggle on", "true"}), json::array({"toggle", "false"})}));
    EXPECT_EQ(page.eval("return document.documentElement.dataset.reduceMotion;"), "true");
    EXPECT_LT(std::stod(colour(page, ".playButton", "transitionDuration")), 0.001);

    click(page, ".settingsPanel .secondaryButton");  // "Reset display"
    ASSERT_TRUE(spinUntil(
        [] {
          const auto stored = storedPreferences();
          return stored.value("theme", "") == "ambrix" &&
                 stored.value("visualizerMode", "") == "spectrum" &&
                 !stored.value("reduceMotion", true) && !stored.value("purrBetweenSongs", true);
        },
        10s));
    // Resetting the display leaves what is not display alone.
    EXPECT_EQ(storedPreferences().value("volume", 0.0), 0.3);
    EXPECT_EQ(storedPreferences().value("keepQueue", false), true);
    EXPECT_EQ(page.eval("return [...document.querySelectorAll('.choice.selected strong, "
                        ".segmented .selected')].map((e) => e.textContent);"),
              json({"Ambrix", "Spectrum", "Off"}));
    EXPECT_EQ(colour(page, ".playButton", "transitionDuration"), "0.14s, 0.14s, 0.14s");
    // Unless the pointer is over the waveform to seek, a bar that playing reaches turns at once.
    EXPECT_EQ(colour(page, ".waveformBar", "transitionDuration"), "0s");

    click(page, ".settingsScrim");
    EXPECT_TRUE(page.waitFor("!document.querySelector('.settingsScrim')"));
  });
}

TEST(Views, TheSystemsReducedMotionCutsTransitionsShortToo) {
  // WebKitGTK answers prefers-reduced-motion from GTK's animation setting, as a desktop sets it.
  fixtures::writeFile(std::filesystem::path(g_get_user_config_dir()) / "gtk-4.0" / "settings.ini",
                      "[Settings]\ngtk-enable-animations=0\n");
  runPlayer([](Page& page) {
    ASSERT_TRUE(page.waitFor("document.documentElement.dataset.reduceMotion === 'false'"));
    EXPECT_EQ(page.eval("return matchMedia('(prefers-reduced-motion: reduce)').matches;"), true);
    EXPECT_LT(std::stod(colour(page, ".playButton", "transitionDuration")), 0.001);
  });
}

// The visualizer's picture as the window shows it, at `scale` device pixels a CSS pixel.
Picture visualizerShown(Page& page, int scale = 1) {
  return visualizerPart(page, pixelsOf(windowPicture(page.view(), scale).get()), scale);
}

TEST(Views, OnADisplayScaledByTwoTheVisualizerHasTwiceThePixels) {
  g_setenv("GDK_SCALE", "2", TRUE);
  runPlayer([](Page& page) {
    EXPECT_EQ(page.eval("return window.devicePixelRatio;"), 2);
    // The idle line is 2 CSS pixels wide, 4 device pixels; its anti-aliased edges count too, so
    // a column crosses 4 to 6 pixels of it.
    EXPECT_TRUE(spinUntil(
        [&] {
          const auto shown = visualizerShown(page, 2);
          if (shown.width < 1000) return false;
          const int thickness = litInColumn(shown, shown.width / 2, 20, 100);
          return thickness >= 4 && thickness <= 6;
        },
        20s));
    page.screenshot("scaled");
  });
}

TEST(Views, TheWaveformSeeksAndTheVisualizerDrawsWhatPlays) {
  fixtures::writeFile(music() / "tone.wav", fixtures::wavTone(40.5));
  runPlayer([](Page& page) {
    // Pixels whose red lies in a range: the backdrop has 6, the faint idle line about 58, the
    // bars of a loud spectrum far more.
    const auto shows = [&](auto condition) {
      return spinUntil([&] { return condition(visualizerShown(page)); }, 20s);
    };
    EXPECT_TRUE(shows([](const Picture& p) {
      return litPixels(p, 30, 100) > 100 && litPixels(p, 101) == 0 &&
             litInColumn(p, p.width / 2, 30, 100) <= 3;
    })) << "the faint idle line, nothing bright";
    ASSERT_EQ(launch({"tone.wav"}, music()), 0);
    ASSERT_TRUE(page.waitFor("!window.player().paused"));
    ASSERT_TRUE(page.waitFor("window.text('.queueStatus') === '0:40'"));
    EXPECT_TRUE(shows([](const Picture& p) { return litPixels(p, 101) > 500; }))
        << "the spectrum of a loud tone";
    page.screenshot("spectrum");

    // A click a quarter of the way along the row seeks to a quarter of the track.
    ASSERT_EQ(page.eval("return document.querySelector('.waveform').getAttribute('role');"),
              "slider");
    page.eval(R"js(
      const row = document.querySelector(".waveform");
      const r = row.getBoundingClientRect();
      row.dispatchEvent(new MouseEvent("click", {
        bubbles: true, clientX: r.left + r.width / 4, clientY: r.top + r.height / 2 }));
    )js");
    EXPECT_TRUE(page.waitFor("Math.abs(window.player().time - 10) < 1.5"));
    EXPECT_TRUE(page.waitFor("document.querySelectorAll('.waveformBarPlayed').length >= 24"));

    ASSERT_EQ(launch({"pause"}, music()), 0);
    EXPECT_TRUE(shows([](const Picture& p) {
      return litPixels(p, 101) == 0 && litPixels(p, 30, 100) > 100;
    })) << "the idle line again";
  });
}

}  // namespace
}  // namespace quorl::e2e
