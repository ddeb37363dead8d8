// The window's pictures against references drawn by GL compositing: every state of the view, in
// both themes, must look the same whichever way the window is drawn. The visualizer is fed one
// fixed frame, so its picture does not depend on what the sound server was doing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "fixtures.h"
#include "pictures.h"

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;

// A spectrum that falls from the bass up, with a ripple, and a trace of four slow periods.
AnalyserFrame fixedFrame() {
  AnalyserFrame frame;
  for (std::size_t i = 0; i < frame.frequency.size(); ++i) {
    frame.frequency[i] =
        static_cast<std::uint8_t>(40 + 200 * std::exp(-static_cast<double>(i) / 260) +
                                  12 * std::sin(static_cast<double>(i) / 9));
  }
  for (std::size_t k = 0; k < frame.timeDomain.size(); ++k) {
    frame.timeDomain[k] = static_cast<std::uint8_t>(
        128 + 90 * std::sin(2 * std::numbers::pi * static_cast<double>(k) / 512));
  }
  return frame;
}

void chooseMode(Page& page, const std::string& label) {
  page.eval("window.click(\"[aria-label='Open preferences']\");");
  ASSERT_TRUE(page.waitFor("document.querySelector('.settingsPanel')"));
  page.eval(
      "[...document.querySelectorAll('.segmented button')].find((c) => c.textContent.includes(" +
      nlohmann::json(label).dump() + ")).click();");
  page.eval("window.click(\"[aria-label='Close preferences']\");");
  ASSERT_TRUE(page.waitFor("!document.querySelector('.settingsPanel')"));
}

// Back to the start, as a click on the waveform's left edge asks, so the time and the lit bars
// are those of the references.
void rewind(Page& page) {
  page.eval(
      "const wave = document.querySelector('.waveform'); const r = wave.getBoundingClientRect();"
      "wave.dispatchEvent(new MouseEvent('click', {bubbles: true, clientX: r.left, clientY: "
      "r.top + 4}));");
  ASSERT_TRUE(
      page.waitFor("window.player().time < 0.5 && window.text('.timeRow span') === '0:00'"));
}

TEST(Pictures, EveryStateLooksAsGlCompositingDrawsIt) {
  fixtures::writeFile(fixtures::music() / "tone.wav", fixtures::wav(120, 44100, [](double t) {
                        return 0.2 * std::sin(2 * std::numbers::pi * 330 * t);
                      }));
  runPlayer([&](Page& page) {
    Pictures pictures(page);
    for (const std::string theme : {"ambrix", "native"}) {
      if (theme == "native") ASSERT_TRUE(fixtures::chooseNativeTheme(page));
      pictures.settle();
      if (theme == "ambrix") pictures.check("empty-" + theme);

      if (theme == "ambrix") {
        fixtures::later({"tone.wav"});
        ASSERT_TRUE(fixtures::playing(page, "tone.wav"));
        ASSERT_TRUE(page.waitFor("window.texts('.queueStatus')[0] === '2:00'"));
      }
      // Each mode by its label, and the picture it is kept as.
      for (const auto& [label, name] : {std::pair{"Spectrum", "frequencies"},
                                        std::pair{"Bars", "bars"}, std::pair{"Scope", "scope"}}) {
        chooseMode(page, label);
        rewind(page);
        pictures.showFrame(fixedFrame());
        pictures.settle();
        pictures.check("playing-" + std::string(name) + "-" + theme);
      }
      chooseMode(page, "Spectrum");
      rewind(page);
      pictures.showFrame(fixedFrame());
      page.eval("window.click(\"[aria-label='Open preferences']\");");
      ASSERT_TRUE(page.waitFor("document.querySelector('.settingsPanel')"));
      pictures.settle();
      pictures.check("panel-" + theme);
      page.eval("window.click(\"[aria-label='Close preferences']\");");

      page.eval("window.click('.playButton');");
      ASSERT_TRUE(page.waitFor("window.player().paused"));
      rewind(page);
      pictures.settle();
      pictures.check("paused-" + theme);
      pictures.resumeFrames();
      page.eval("window.click('.playButton');");
      ASSERT_TRUE(fixtures::playing(page, "tone.wav"));
    }
  });
}

}  // namespace
}  // namespace quorl::e2e
