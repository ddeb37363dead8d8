// The main view as assistive technology and the keyboard meet it: its tree read over the
// accessibility bus (which this test's session starts, see session.sh), play pressed through the
// tree's action, keys typed into the real window through XTEST, and the focus ring measured on
// the page's picture. One session holds every check, since each start of the player costs.
#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "../wav_file.h"
#include "fixtures.h"
#include "pictures.h"
#include "player_harness.h"
#include "sound.h"

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;
using fixtures::music;
using fixtures::waitUntil;
using nlohmann::json;

// Stairs: eight steps of 5 s, each a tone of its own, so what is heard tells where in the file
// it comes from.
constexpr double kStepSeconds = 5;
constexpr int kSteps = 8;
double stepHz(int step) { return 300 + 120 * step; }

std::string stairs() {
  return test_audio::wav(kStepSeconds * kSteps, sound::kRate, [](double t) {
    const int step = std::min(kSteps - 1, static_cast<int>(t / kStepSeconds));
    return 0.3 * std::sin(2 * std::numbers::pi * stepHz(step) * t);
  });
}

// The step heard, loud and alone: its tone well above the quiet, the step before it absent.
auto stepHeard(int step) {
  return [step](const std::vector<std::int16_t>& samples) {
    const bool alone = step == 0 || sound::toneLevel(samples, stepHz(step - 1)) < 0.02;
    return sound::toneLevel(samples, stepHz(step)) > 0.1 && alone;
  };
}

// The reader's answer to one command (atspi_reader.py), read while the player keeps answering it.
json readAccessibility(const std::vector<std::string>& command) {
  std::vector<std::string> args = {QUORL_E2E_ATSPI_READER};
  args.insert(args.end(), command.begin(), command.end());
  const auto piped = spawnPiped(args);
  if (piped.pid == 0) return json();
  std::string text;
  std::thread reader([&] {
    char buffer[8192];
    for (ssize_t got; (got = ::read(piped.out, buffer, sizeof buffer)) > 0;)
      text.append(buffer, got);
  });
  const int status = waitForExit(piped.pid);
  reader.join();
  ::close(piped.out);
  EXPECT_EQ(status, 0) << "the reader failed on " << command.front();
  return json::parse(text, nullptr, false);
}

const json* findNode(const json& tree, const std::string& role, const std::string& name) {
  for (const auto& node : tree) {
    if (node["role"] == role && node["name"] == name) return &node;
  }
  return nullptr;
}

// The tree as indented lines, as the test read it.
std::string treeText(const json& tree) {
  std::string text;
  for (const auto& node : tree) {
    text +=
        std::string(2 * node["depth"].get<std::size_t>(), ' ') + node["role"].get<std::string>();
    text += " \"" + node["name"].get<std::string>() + "\"";
    if (!node["description"].get<std::string>().empty())
      text += " (" + node["description"].get<std::string>() + ")";
    for (const auto& state : node["states"]) text += " [" + state.get<std::string>() + "]";
    if (node.contains("value")) {
      const auto& value = node["value"];
      text += " value " + value["CurrentValue"].dump() + " of " + value["MinimumValue"].dump() +
              "…" + value["MaximumValue"].dump();
    }
    if (node["attributes"].contains("valuetext"))
      text += " \"" + node["attributes"]["valuetext"].get<std::string>() + "\"";
    text += "\n";
  }
  return text;
}

// Runs a helper program to its end; whether it ended well.
bool runToEnd(const std::vector<std::string>& args) {
  const auto piped = spawnPiped(args);
  if (piped.pid == 0) return false;
  const int status = waitForExit(piped.pid);
  ::close(piped.out);
  return status == 0;
}

// Counts the keys the page has taken, each once its last key is released: a key's release
// comes after whatever its press did. Modifiers are part of the key they go with.
constexpr const char* kKeysTakenScript = R"js((() => {
  window.keysTaken = 0;
  const modifiers = new Set(["Shift", "Control", "Alt", "Meta"]);
  addEventListener("keyup", (event) => {
    if (!modifiers.has(event.key)) window.keysTaken++;
  }, true);
})();)js";

// Keys typed into the window through XTEST, as a keyboard would, once the window has the focus;
// each entry one key, with its modifiers joined by "+". Answers once the page has taken them all:
// xdotool is done when the display server has them, while the window and the web process may not
// have them yet, and what the test does next (a look at the page, a focus it moves) would
// overtake them.
void typeKeys(Page& page, const std::vector<std::string>& keys) {
  auto* window = page.window();
  auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
  const auto xid = std::to_string(gdk_x11_surface_get_xid(surface));
  ASSERT_TRUE(runToEnd({"xdotool", "windowfocus", xid}));
  ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(window); }, 10s));
  const int taken =
      page.eval("return window.keysTaken;").get<int>() + static_cast<int>(keys.size());
  std::vector<std::string> args = {"xdotool", "key", "--delay", "60"};
  args.insert(args.end(), keys.begin(), keys.end());
  ASSERT_TRUE(runToEnd(args));
  ASSERT_TRUE(waitUntil(page, "window.keysTaken >= " + std::to_string(taken)))
      << "the page never took " << ::testing::PrintToString(keys);
}

std::string focusedName(Page& page) {
  return page
      .eval(
          "const e = document.activeElement; return e === document.body ? '' :"
          " (e.getAttribute('aria-label') ?? e.textContent.trim());")
      .get<std::string>();
}

// A pixel of the page's picture as linear luminance, for the contrast of two of them.
double luminanceAt(const Picture& picture, int x, int y) {
  const auto* pixel = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4];
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // The texture's bytes: blue, green, red, alpha.
  return 0.2126 * linear(pixel[2]) + 0.7152 * linear(pixel[1]) + 0.0722 * linear(pixel[0]);
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The focus ring's contrast against the surface around the focused element, on the picture
// saved as `name`: along its top edge, the ring's strongest row of the six above the element
// against the surface further up, the median over the edge.
double ringContrast(Page& page, const std::string& name) {
  const auto box = page.eval(
      "const r = document.activeElement.getBoundingClientRect();"
      " return {left: Math.round(r.left), right: Math.round(r.right), top: Math.round(r.top)};");
  gtk::GObjectPtr<GdkTexture> texture(
      gdk_texture_new_from_filename(page.screenshot(name).c_str(), nullptr));
  const auto picture = pixelsOf(texture.get());
  const int top = box["top"];
  std::vector<double> contrasts;
  for (int x = box["left"].get<int>() + 6; x < box["right"].get<int>() - 6; ++x) {
    const double surface = luminanceAt(picture, x, top - 12);
    double strongest = 1;
    for (int y = top - 6; y < top; ++y)
      strongest = std::max(strongest, contrast(luminanceAt(picture, x, y), surface));
    contrasts.push_back(strongest);
  }
  if (contrasts.empty()) return 0;
  std::nth_element(contrasts.begin(), contrasts.begin() + contrasts.size() / 2, contrasts.end());
  const double median = contrasts[contrasts.size() / 2];
  std::ofstream(page.artifact(name + ".txt")) << "focus ring contrast " << median << ":1\n";
  return median;
}

TEST(Accessibility, TheMainViewByScreenReaderAndByKeyboard) {
  fixtures::writeFile(music() / "stairs.wav", stairs());
  fixtures::writeTone("tone.wav", 20);
  runPlayer(
      [](Page& page) {
        ASSERT_TRUE(waitUntil(page, "window.player().statuses.join() === '0:40,0:20'"));

        // The tree: each control by its role and name, the seek bar with its range and value.
        const auto tree = readAccessibility({"tree"});
        ASSERT_TRUE(tree.is_array());
        std::ofstream(page.artifact("accessibility-tree.txt")) << treeText(tree);
        for (const auto& name :
             {"Open", "Open preferences", "Previous track", "Play", "Next track", "Add a quorl"}) {
          EXPECT_NE(findNode(tree, "push button", name), nullptr) << name;
        }
        for (const auto& name : {"Shuffle", "Quorl between songs"})
          EXPECT_NE(findNode(tree, "toggle button", name), nullptr) << name;
        const auto* seekBar = findNode(tree, "slider", "Seek through track");
        ASSERT_NE(seekBar, nullptr);
        EXPECT_EQ((*seekBar)["value"]["MinimumValue"], 0);
        EXPECT_EQ((*seekBar)["value"]["MaximumValue"], 40);
        EXPECT_EQ((*seekBar)["value"]["CurrentValue"], 0);
        EXPECT_EQ((*seekBar)["attributes"]["valuetext"], "0:00 of 0:40");
        const auto* volume = findNode(tree, "slider", "Volume");
        ASSERT_NE(volume, nullptr);
        EXPECT_EQ((*volume)["attributes"]["valuetext"], "85 %");
        EXPECT_NE(findNode(tree, "list box", "Queue"), nullptr);
        const auto* row = findNode(tree, "list item", "stairs.wav, 0:40");
        ASSERT_NE(row, nullptr);
        EXPECT_NE(std::ranges::find((*row)["states"], "selected"), (*row)["states"].end());
        const auto* card = findNode(tree, "landmark", "Now playing");
        ASSERT_NE(card, nullptr);
        EXPECT_NE((*card)["description"].get<std::string>().find("visualizer shows the spectrum"),
                  std::string::npos);
        for (const auto& node : tree) EXPECT_NE(node["attributes"].value("tag", ""), "canvas");

        // Play through the tree's action, and the first step is heard.
        EXPECT_EQ(readAccessibility({"press", "push button", "Play"})["done"], true);
        EXPECT_TRUE(sound::listenFor(stepHeard(0)));

        // Space pauses: silence.
        typeKeys(page, {"space"});
        EXPECT_TRUE(waitUntil(page, "window.player().paused"));
        EXPECT_TRUE(sound::listenFor(sound::silent));

        // Home goes to the start and → 5 s on, which the seek bar tells at once; played from
        // there, the second step is heard, not the first.
        typeKeys(page, {"Home"});
        ASSERT_TRUE(waitUntil(page, "window.player().time === 0"));
        typeKeys(page, {"Right"});
        ASSERT_TRUE(waitUntil(page, "window.player().time === 5"));
        const auto afterMove = readAccessibility({"tree"});
        const auto* moved = findNode(afterMove, "slider", "Seek through track");
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ((*moved)["value"]["CurrentValue"], 5);
        EXPECT_EQ((*moved)["attributes"]["valuetext"], "0:05 of 0:40");
        typeKeys(page, {"space"});
        EXPECT_TRUE(sound::listenFor(stepHeard(1)));
        typeKeys(page, {"space"});
        EXPECT_TRUE(waitUntil(page, "window.player().paused"));

        // Tab goes through the top bar, the card, then the queue, in the order they are seen.
        page.eval("document.activeElement.blur();");
        std::vector<std::string> order;
        for (int i = 0; i < 11; ++i) {
          typeKeys(page, {"Tab"});
          order.push_back(focusedName(page));
        }
        EXPECT_EQ(order, (std::vector<std::string>{"Open", "Open preferences", "Seek through track",
                                                   "Previous track", "Play", "Next track",
                                                   "Shuffle", "Add a quorl", "Quorl between songs",
                                                   "Volume", "stairs.wav, 0:40"}));

        // The queue's rows: ↓ to the next, Enter plays it, Delete takes the current one out and
        // the one after it (round to the first) plays on.
        typeKeys(page, {"Down"});
        EXPECT_EQ(focusedName(page), "tone.wav, 0:20");
        typeKeys(page, {"Return"});
        EXPECT_TRUE(fixtures::playing(page, "tone.wav"));
        typeKeys(page, {"Delete"});
        EXPECT_TRUE(waitUntil(page, "window.player().names.join() === 'stairs.wav'"));
        EXPECT_TRUE(fixtures::playing(page, "stairs.wav"));
        EXPECT_EQ(focusedName(page), "stairs.wav, 0:40");

        // The ring on a button the keyboard reached, against the top bar, in both themes.
        page.eval("document.activeElement.blur();");
        typeKeys(page, {"Tab", "Tab"});
        ASSERT_EQ(focusedName(page), "Open preferences");
        ASSERT_TRUE(waitUntil(page,
                              "getComputedStyle(document.activeElement).outlineColor === "
                              "'rgb(250, 204, 21)'"));
        EXPECT_GE(ringContrast(page, "focus-ring-ambrix"), 3);

        // The panel takes the focus, keeps Tab inside, and Escape closes it, giving the focus back
        // to the button that opened it.
        typeKeys(page, {"Return"});
        ASSERT_TRUE(waitUntil(page, "document.querySelector('.settingsPanel')"));
        EXPECT_EQ(focusedName(page), "Close preferences");
        std::vector<std::string> panelKeys(12, "Tab");
        typeKeys(page, panelKeys);
        EXPECT_TRUE(waitUntil(
            page, "document.querySelector('.settingsPanel').contains(document.activeElement)"));
        typeKeys(page, {"shift+Tab", "shift+Tab"});
        EXPECT_TRUE(waitUntil(
            page, "document.querySelector('.settingsPanel').contains(document.activeElement)"));
        page.eval("document.querySelector('.choice:nth-child(2)').focus();");
        typeKeys(page, {"Return"});
        ASSERT_TRUE(waitUntil(page, "document.documentElement.dataset.theme === 'native'"));
        typeKeys(page, {"Escape"});
        EXPECT_TRUE(waitUntil(page, "!document.querySelector('.settingsPanel')"));
        EXPECT_EQ(focusedName(page), "Open preferences");
        // Colours ease into the theme's.
        ASSERT_TRUE(waitUntil(page,
                              "getComputedStyle(document.body).backgroundColor === "
                              "'rgb(236, 236, 236)'"));
        ASSERT_TRUE(waitUntil(page,
                              "getComputedStyle(document.activeElement).outlineColor === "
                              "'rgb(0, 88, 208)'"));
        EXPECT_GE(ringContrast(page, "focus-ring-native"), 3);

        // The desktop's media keys, while the window has the focus.
        typeKeys(page, {"XF86AudioPause"});
        EXPECT_TRUE(waitUntil(page, "window.player().paused"));
        typeKeys(page, {"XF86AudioPlay"});
        EXPECT_TRUE(fixtures::playing(page, "stairs.wav"));
        typeKeys(page, {"XF86AudioStop"});
        EXPECT_TRUE(waitUntil(page, "window.player().paused && window.player().time === 0"));

        // The Help menu's "Keyboard Shortcuts" shows the window that lists the keys.
        auto* window = GTK_APPLICATION_WINDOW(page.window());
        gtk_widget_activate_action(GTK_WIDGET(window), "win.show-help-overlay", nullptr);
        auto* shortcuts = GTK_WIDGET(gtk_application_window_get_help_overlay(window));
        ASSERT_NE(shortcuts, nullptr);
        EXPECT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(shortcuts); }, 10s));
        gtk_window_close(GTK_WINDOW(shortcuts));
      },
      {"queue", (music() / "stairs.wav").string(), (music() / "tone.wav").string()},
      [](GtkWindow*, WebKitWebView* view) { addScriptAtDocumentStart(view, kKeysTakenScript); });
}

}  // namespace
}  // namespace quorl::e2e
