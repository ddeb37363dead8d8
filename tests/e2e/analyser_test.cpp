// The host's analyser frames against WebKit's own AnalyserNode: the same samples, the same
// moments, the same bytes. A page renders the samples offline through a real node and reads it at
// a few moments; the host computes its frames from the same samples with GStreamer's FFT. The
// player's own view has Web Audio turned off (the host plays, not the page), so the node is read
// in a plain web view of the same WebKit.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "lib/analyser_frame.h"
#include "platform/gtk/engine/fft_transform.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "player_harness.h"

namespace quorl::e2e {
namespace {

using nlohmann::json;

constexpr int kRate = 44100;
constexpr int kFrames = 16384;
// Where the node is read, in frames: render-quantum boundaries (128 frames), where an offline
// context can stop. Before 2048 the node still holds the silence it started with; two reads
// 128 frames apart show the smoothing at work.
const std::vector<int> kReadAt = {1024, 2048, 6144, 6272, 12800, 16256};

struct Signal {
  std::string name;
  std::vector<std::vector<float>> channels;
};

std::vector<float> wave(const std::function<double(int)>& sample) {
  std::vector<float> samples(kFrames);
  for (int i = 0; i < kFrames; ++i) samples[i] = static_cast<float>(sample(i));
  return samples;
}

double sine(double hz, double amplitude, int i) {
  return amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate);
}

std::vector<Signal> signals() {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> full(-1.0, 1.0);
  return {
      {"silence", {wave([](int) { return 0.0; })}},
      {"a sine", {wave([](int i) { return sine(1000, 0.5, i); })}},
      {"two sines", {wave([](int i) { return sine(440, 0.3, i) + sine(5000, 0.02, i); })}},
      {"full-scale noise", {wave([&](int) { return full(random); })}},
      // Down-mixed by both to one channel before anything else.
      {"a sine in each of two channels",
       {wave([](int i) { return sine(440, 0.6, i); }),
        wave([](int i) { return sine(3000, 0.2, i); })}},
  };
}

// What WebKit's AnalyserNode (fftSize 2048, smoothing 0.84) reads at each moment. The samples go
// in a call of their own, so a failing read does not print them all.
json readInPage(Page& page, const Signal& signal) {
  const auto stored = page.call("window.channels = " + json(signal.channels).dump() + ";");
  EXPECT_FALSE(stored.error) << "cannot hand the samples to the page: "
                             << stored.error.value_or("");
  return page.eval("const readAt = " + json(kReadAt).dump() + ", rate = " + std::to_string(kRate) +
                   ";" + R"js(
    const length = channels[0].length;
    const context = new OfflineAudioContext(channels.length, length, rate);
    const buffer = context.createBuffer(channels.length, length, rate);
    channels.forEach((samples, c) => buffer.copyToChannel(Float32Array.from(samples), c));
    const source = context.createBufferSource();
    source.buffer = buffer;
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    analyser.smoothingTimeConstant = 0.84;
    source.connect(analyser);
    analyser.connect(context.destination);
    const frames = [];
    for (const frame of readAt) {
      context.suspend(frame / rate).then(() => {
        const frequency = new Uint8Array(analyser.frequencyBinCount);
        const timeDomain = new Uint8Array(analyser.fftSize);
        analyser.getByteFrequencyData(frequency);
        analyser.getByteTimeDomainData(timeDomain);
        frames.push({ at: context.currentTime * rate, frequency: [...frequency], timeDomain: [...timeDomain] });
        context.resume();
      });
    }
    source.start(0);
    await context.startRendering();
    return frames;
  )js");
}

// The host's frame for the moment `end`: its analyser over the 2048 down-mixed samples before it.
AnalyserFrame frameOnHost(Analyser& analyser, const Signal& signal, int end) {
  AnalyserBlock block{};
  std::vector<float> frame(signal.channels.size());
  for (int i = 0; i < static_cast<int>(kAnalyserFftSize); ++i) {
    const int index = end - static_cast<int>(kAnalyserFftSize) + i;
    if (index < 0) continue;
    for (std::size_t c = 0; c < frame.size(); ++c) frame[c] = signal.channels[c][index];
    block[static_cast<std::size_t>(i)] = downmixToMono(frame);
  }
  return analyser.frame(block);
}

// A web view with Web Audio, showing an empty page.
gtk::GObjectPtr<WebKitWebView> audioPage() {
  gtk_init();
  gtk::GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_webaudio(settings.get(), TRUE);
  gtk::GObjectPtr<WebKitWebView> view(WEBKIT_WEB_VIEW(
      g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(), nullptr))));
  bool loaded = false;
  const auto handler =
      g_signal_connect(view.get(), "load-changed",
                       G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                       }),
                       &loaded);
  webkit_web_view_load_html(view.get(), "<!doctype html><title>Analyser</title>", "about:blank");
  EXPECT_TRUE(spinUntil([&] { return loaded; }, std::chrono::seconds(20)))
      << "the page never loaded";
  g_signal_handler_disconnect(view.get(), handler);
  return view;
}

TEST(Analyser, MatchesWebKitsAnalyserNode) {
  const auto view = audioPage();
  Page page(nullptr, view.get());
  for (const auto& signal : signals()) {
    const auto read = readInPage(page, signal);
    ASSERT_EQ(read.size(), kReadAt.size()) << signal.name;
    Analyser analyser(gtk::gstreamerTransform());
    for (std::size_t r = 0; r < kReadAt.size(); ++r) {
      const int end = kReadAt[r];
      ASSERT_EQ(read[r]["at"], end) << signal.name;
      const auto host = frameOnHost(analyser, signal, end);
      const auto timeDomain = read[r]["timeDomain"].get<std::vector<int>>();
      const auto frequency = read[r]["frequency"].get<std::vector<int>>();
      ASSERT_EQ(timeDomain.size(), kAnalyserFftSize);
      ASSERT_EQ(frequency.size(), kAnalyserBinCount);
      // The same samples by the same formula: the same bytes.
      for (std::size_t i = 0; i < kAnalyserFftSize; ++i) {
        ASSERT_EQ(host.timeDomain[i], timeDomain[i])
            << signal.name << " at " << end << ", sample " << i;
      }
      // Both transforms are in single precision. Where WebKit's is built on another FFT than
      // GStreamer's, its sums run in another order, and a bin that lies a hair from a step
      // between bytes can land on the other side of it.
      int off = 0, worst = 0;
      std::size_t worstBin = 0;
      for (std::size_t k = 0; k < kAnalyserBinCount; ++k) {
        const int difference = std::abs(host.frequency[k] - frequency[k]);
        off += difference != 0;
        if (difference > worst) {
          worst = difference;
          worstBin = k;
        }
      }
      EXPECT_LE(worst, 1) << signal.name << " at " << end << ", bin " << worstBin << ": host "
                          << int(host.frequency[worstBin]) << ", WebKit " << frequency[worstBin];
      // And such bins are rare.
      EXPECT_LE(off, 8) << signal.name << " at " << end;
    }
  }
}

}  // namespace
}  // namespace quorl::e2e
