#include "platform/gtk/engine/analyser_tap.h"

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk/engine/fft_transform.h"

namespace quorl::gtk {
namespace {

constexpr int kRate = 8000;
constexpr std::int64_t kMs = GST_MSECOND;
constexpr std::int64_t kS = GST_SECOND;

using CapsPtr = Owned<GstCaps, gst_caps_unref>;

// What a capsfilter's source pad sends: a stream driven by hand from this thread, into a sink
// that drops it, so the tap's probes run on this thread as each event and buffer passes.
class Stream {
 public:
  explicit Stream(int channels) : channels_(channels) {
    gst_init(nullptr, nullptr);
    sink_.reset(GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr))));
    g_object_set(sink_.get(), "sync", FALSE, "async", FALSE, nullptr);
    pad_.reset(GST_PAD(gst_object_ref_sink(gst_pad_new("src", GST_PAD_SRC))));
    GObjectPtr<GstPad> sinkPad(gst_element_get_static_pad(sink_.get(), "sink"));
    gst_pad_set_active(pad_.get(), TRUE);
    EXPECT_EQ(gst_pad_link(pad_.get(), sinkPad.get()), GST_PAD_LINK_OK);
    EXPECT_NE(gst_element_set_state(sink_.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() {
    gst_element_set_state(sink_.get(), GST_STATE_NULL);
    gst_pad_set_active(pad_.get(), FALSE);
  }

  GstPad* pad() const { return pad_.get(); }

  // Stream start, format and a segment that places buffer time `start` at stream time `time`.
  void begin(std::int64_t start, std::int64_t time) {
    gst_pad_push_event(pad(), gst_event_new_stream_start("analyser"));
    CapsPtr caps(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout",
                                     G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, kRate,
                                     "channels", G_TYPE_INT, channels_, nullptr));
    gst_pad_push_event(pad(), gst_event_new_caps(caps.get()));
    segment(start, time);
  }

  void segment(std::int64_t start, std::int64_t time) {
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = static_cast<guint64>(start);
    segment.time = static_cast<guint64>(time);
    gst_pad_push_event(pad(), gst_event_new_segment(&segment));
  }

  void flush() {
    gst_pad_push_event(pad(), gst_event_new_flush_start());
    gst_pad_push_event(pad(), gst_event_new_flush_stop(TRUE));
  }

  // `frames` frames of mono sample `mono(i)` for i from `first`, spread over the channels, in
  // buffers of 10 ms from buffer time `pts`; every other one goes as a list.
  void push(std::int64_t pts, int first, int frames, const std::function<float(int)>& mono) {
    constexpr int perBuffer = kRate / 100;
    GstBufferList* list = nullptr;
    for (int offset = 0; offset < frames; offset += perBuffer) {
      std::vector<float> samples;
      for (int i = offset; i < std::min(frames, offset + perBuffer); ++i) {
        for (int c = 0; c < channels_; ++c) samples.push_back(channelSample(mono(first + i), c));
      }
      GstBuffer* buffer = gst_buffer_new_memdup(samples.data(), samples.size() * sizeof(float));
      GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(pts + offset * kS / kRate);
      if ((offset / perBuffer) % 2 == 0) {
        EXPECT_EQ(gst_pad_push(pad(), buffer), GST_FLOW_OK);
        continue;
      }
      list = gst_buffer_list_new();
      gst_buffer_list_add(list, buffer);
      EXPECT_EQ(gst_pad_push_list(pad(), list), GST_FLOW_OK);
    }
  }

 private:
  // Channels spread around the mono sample so that their down-mix gives it back exactly.
  float channelSample(float mono, int channel) const {
    if (channels_ == 1) return mono;
    return mono + (channel % 2 == 0 ? 0.25f : -0.25f);
  }

  int channels_;
  GObjectPtr<GstElement> sink_;
  GObjectPtr<GstPad> pad_;
};

// A saw that comes round every 251 samples, so a block shows which samples it holds.
float saw(int i) { return static_cast<float>(i % 251 - 125) / 128.0f; }

// What a fresh analyser makes of the saw's samples `end - 2048` to `end`, silence before 0.
AnalyserFrame sawFrame(int end) {
  AnalyserBlock block{};
  for (int i = 0; i < static_cast<int>(kAnalyserFftSize); ++i) {
    const int index = end - static_cast<int>(kAnalyserFftSize) + i;
    block[static_cast<std::size_t>(i)] = index < 0 ? 0.0f : saw(index);
  }
  return Analyser(gstreamerTransform()).frame(block);
}

TEST(AnalyserTap, TakesTheFrameHeardAtAStreamTime) {
  for (const int channels : {1, 2}) {
    Stream stream(channels);
    AnalyserTap tap;
    tap.attach(stream.pad());
    // A seek to 10 s of the track whose buffers are timed from 50 s.
    stream.begin(50 * kS, 10 * kS);
    stream.push(50 * kS, 0, kRate, saw);
    EXPECT_EQ(tap.frameAt(10'500 * kMs), sawFrame(4000)) << channels << " channels";
    EXPECT_FALSE(tap.frameAt(9 * kS)) << channels << " channels";
    EXPECT_FALSE(tap.frameAt(12 * kS)) << channels << " channels";
  }
}

TEST(AnalyserTap, SmoothsFromFrameToFrame) {
  Stream stream(1);
  AnalyserTap tap;
  tap.attach(stream.pad());
  stream.begin(0, 0);
  stream.push(0, 0, kRate, saw);
  Analyser analyser(gstreamerTransform());
  for (const int end : {3000, 3128, 7000}) {
    AnalyserBlock block{};
    for (std::size_t i = 0; i < kAnalyserFftSize; ++i) block[i] = saw(end - 2048 + int(i));
    EXPECT_EQ(tap.frameAt(std::int64_t{end} * kS / kRate), analyser.frame(block)) << end;
  }
}

TEST(AnalyserTap, ForgetsWhatASeekOrANewTrackLeavesUnheard) {
  Stream stream(2);
  AnalyserTap tap;
  tap.attach(stream.pad());
  stream.begin(0, 0);
  stream.push(0, 0, kRate, saw);
  ASSERT_TRUE(tap.frameAt(500 * kMs));

  stream.flush();
  EXPECT_FALSE(tap.frameAt(500 * kMs));
  // The stream goes on from where the seek landed, after silence.
  stream.segment(30 * kS, 30 * kS);
  stream.push(30 * kS, 0, kRate / 2, saw);
  const auto frame = tap.frameAt(30'250 * kMs);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->timeDomain, sawFrame(2000).timeDomain);

  tap.clear();
  EXPECT_FALSE(tap.frameAt(30'250 * kMs));
}

TEST(AnalyserTap, KeepsNothingWhileNoFramesAreWanted) {
  Stream stream(2);
  AnalyserTap tap;
  tap.attach(stream.pad());
  stream.begin(0, 0);
  stream.push(0, 0, kRate / 2, saw);
  ASSERT_TRUE(tap.frameAt(250 * kMs));

  tap.want(false);
  EXPECT_FALSE(tap.frameAt(250 * kMs)) << "what was kept is let go";
  stream.push(500 * kMs, kRate / 2, kRate / 2, saw);
  EXPECT_FALSE(tap.frameAt(750 * kMs)) << "what streams past is not kept";

  // Wanted again, the tap keeps what comes from then on, in the format and segment it saw.
  tap.want(true);
  stream.push(kS, kRate, kRate / 2, saw);
  EXPECT_FALSE(tap.frameAt(750 * kMs));
  const auto frame = tap.frameAt(1'100 * kMs);
  ASSERT_TRUE(frame);
  // Silence before the first sample kept again, as after a seek.
  AnalyserBlock block{};
  for (std::size_t i = 0; i < kAnalyserFftSize; ++i) {
    const int index = 8800 - static_cast<int>(kAnalyserFftSize) + static_cast<int>(i);
    block[i] = index < kRate ? 0.0f : saw(index);
  }
  EXPECT_EQ(frame->timeDomain, Analyser(gstreamerTransform()).frame(block).timeDomain);
}

TEST(AnalyserTap, ReadsTheFormatOfAPadThatHasAlreadyStreamed) {
  Stream stream(2);
  stream.begin(50 * kS, 10 * kS);
  stream.push(50 * kS, 0, kRate / 2, saw);
  AnalyserTap tap;
  tap.attach(stream.pad());
  // Only what passes after the tap is attached is kept.
  EXPECT_FALSE(tap.frameAt(10'250 * kMs));
  stream.push(50'500 * kMs, kRate / 2, kRate / 2, saw);
  EXPECT_EQ(tap.frameAt(11 * kS), sawFrame(8000));
}

TEST(AnalyserTap, KeepsNothingWithoutAFormat) {
  Stream stream(1);
  AnalyserTap tap;
  tap.attach(stream.pad());
  gst_pad_push_event(stream.pad(), gst_event_new_stream_start("analyser"));
  stream.segment(0, 0);
  stream.push(0, 0, kRate, saw);
  EXPECT_FALSE(tap.frameAt(500 * kMs));
}

TEST(GstreamerTransform, IsTheUnscaledTransform) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> full(-1.0f, 1.0f);
  AnalyserBlock block;
  for (float& sample : block) sample = full(random);
  AnalyserSpectrum fast{};
  gstreamerTransform()(block, fast);
  for (const std::size_t k : {0u, 1u, 100u, 511u, 1023u}) {
    std::complex<double> direct;
    for (std::size_t n = 0; n < kAnalyserFftSize; ++n) {
      direct += static_cast<double>(block[n]) *
                std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k * n) / 2048.0);
    }
    EXPECT_NEAR(fast[k].real(), direct.real(), 1e-3) << k;
    EXPECT_NEAR(fast[k].imag(), direct.imag(), 1e-3) << k;
  }
}

}  // namespace
}  // namespace quorl::gtk
