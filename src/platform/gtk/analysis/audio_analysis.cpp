#include "platform/gtk/analysis/audio_analysis.h"

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/file_descriptor.h"
#include "lib/measured_audio.h"
#include "lib/page_values.h"
#include "lib/peaks.h"
#include "lib/wav_header.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/glib/main_thread.h"
#include "platform/gtk/gst/background_threads.h"
#include "platform/gtk/gst/gstreamer.h"
#include "platform/gtk/gst/stream_tags.h"

namespace quorl::gtk {
namespace {

// Two at once: the page asks for one track at a time, and a second keeps a long file from
// holding up the next; more would only compete for the machine's cores with playback.
constexpr gint kWorkers = 2;
// How long a decode waits for its pipeline before it looks at the cancel flag again.
constexpr GstClockTime kPollInterval = 50 * GST_MSECOND;

// A buffer's memory, readable while this is in scope.
class MappedBuffer {
 public:
  explicit MappedBuffer(GstBuffer* buffer)
      : buffer_(buffer), mapped_(gst_buffer_map(buffer, &info_, GST_MAP_READ)) {}
  MappedBuffer(const MappedBuffer&) = delete;
  MappedBuffer& operator=(const MappedBuffer&) = delete;
  ~MappedBuffer() {
    if (mapped_) gst_buffer_unmap(buffer_, &info_);
  }

  bool ok() const { return mapped_; }
  template <class Sample>
  std::span<const Sample> samples() const {
    return {reinterpret_cast<const Sample*>(info_.data), info_.size / sizeof(Sample)};
  }

 private:
  GstBuffer* buffer_;
  GstMapInfo info_{};
  bool mapped_;
};

Error errorOf(GstMessage* message) {
  GError* raw = nullptr;
  gst_message_parse_error(message, &raw, nullptr);
  GErrorPtr error(raw);
  return Error{std::string("cannot decode the file: ") +
               (error ? error->message : "unknown error")};
}

// The first error waiting on the bus, taking in the tags posted before it on the way: a pop
// discards what it does not ask for.
std::optional<Error> pendingError(GstBus* bus, StreamTags& tags) {
  constexpr auto kTypes = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_TAG);
  while (GstMessagePtr message{gst_bus_pop_filtered(bus, kTypes)}) {
    if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) return errorOf(message.get());
    tags.add(message.get());
  }
  return std::nullopt;
}

const Error kCancelled{"cancelled: the player is closing"};

// What one file's analysis may spend in time; the audio it may decode is watched as it passes.
class Budget {
 public:
  Budget(const AnalysisLimits& limits, const std::atomic<bool>& cancelled)
      : limits_(limits),
        cancelled_(cancelled),
        deadline_(g_get_monotonic_time() + limits.time.count()) {}

  ProgressWatch watch() const { return ProgressWatch(limits_.stalled.count()); }
  std::chrono::seconds audio() const { return limits_.audio; }
  // Why the decode must stop now, if it must.
  std::optional<Error> spent(const ProgressWatch& watch) const {
    if (cancelled_) return kCancelled;
    if (watch.stalled()) return Error{"cannot decode the file: the decoder stopped moving"};
    if (g_get_monotonic_time() > deadline_) {
      return Error{"cannot decode the file: it takes too long"};
    }
    return std::nullopt;
  }

 private:
  AnalysisLimits limits_;
  const std::atomic<bool>& cancelled_;
  gint64 deadline_;
};

// What the pass over the file gives: its bars, the length of what was decoded, its loudest sample
// (0 to 1, above for floats past full scale), and its tags.
struct Pass {
  PeakAccumulator peaks;
  double seconds;
  double loudest;
  StreamTags tags;
};

// The length of decoded audio: its frames divided by their rate. Without a resampler a chained
// stream's rate may change midway, so each run of one rate is measured on its own.
class Length {
 public:
  void add(std::uint64_t frames, int rate) {
    if (rate != rate_) {
      done_ = seconds();
      frames_ = 0;
      rate_ = rate;
    }
    frames_ += frames;
  }
  double seconds() const {
    return rate_ > 0 ? done_ + static_cast<double>(frames_) / rate_ : done_;
  }

 private:
  double done_ = 0;
  std::uint64_t frames_ = 0;
  int rate_ = 0;
};

// The sample formats the bars are read from as they are. audioconvert lets these through
// untouched and brings any other to one of them, so a decoder's own samples are not copied. A
// resampler works in the format it is given, so one asked for resamples floats, as the page's own
// decode would: integer samples would round differently on the way.
constexpr const char* kSampleFormats = "format=(string){ S16LE, S32LE, F32LE }";
constexpr const char* kResampledFormat = "format=(string)F32LE";
enum class SampleFormat { kS16, kS32, kF32 };

// The samples taken in on the streaming thread itself as they reach the sink, so they need no
// handing over to another thread, buffer by buffer. The worker watches the bus and the budget,
// and reads the outcome once the stream has ended. Shared with the pad probe that feeds it: a
// pipeline given up on is stopped on a thread of its own, and may still pass samples after the
// worker has gone on.
class Intake {
 public:
  explicit Intake(std::chrono::seconds audioLimit) : audioLimit_(audioLimit) {}

  // Watches `sink`'s pad for as long as the pad lives.
  static bool attach(GstElement* sink, std::shared_ptr<Intake> intake) {
    GObjectPtr<GstPad> pad(gst_element_get_static_pad(sink, "sink"));
    if (!pad) return false;
    constexpr auto kMask =
        GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                        GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);
    using Shared = std::shared_ptr<Intake>;
    auto owner = std::make_unique<Shared>(std::move(intake));
    gst_pad_add_probe(pad.get(), kMask, &Intake::onProbe, owner.release(), [](gpointer data) {
      std::unique_ptr<Shared> owned(static_cast<Shared*>(data));
    });
    return true;
  }

  // Buffers taken in so far: the decoder moves while this grows.
  std::uint64_t buffers() const { return buffers_; }
  // Why the stream cannot be measured, once that is known; the sink posts an application message
  // on the bus then, so the worker need not wait for its next look.
  std::optional<Error> failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  // What the stream gave, once it has ended.
  Pass pass(StreamTags tags) {
    std::lock_guard lock(mutex_);
    return Pass{std::move(peaks_), length_.seconds(), loudest_, std::move(tags)};
  }

 private:
  static GstPadProbeReturn onProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& intake = **static_cast<std::shared_ptr<Intake>*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
      if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
          GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        intake.readCaps(event);
      }
      return GST_PAD_PROBE_OK;
    }
    bool measured = true;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
      GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
      for (guint i = 0, n = gst_buffer_list_length(list); i < n && measured; ++i) {
        measured = intake.take(gst_buffer_list_get(list, i));
      }
    } else {
      measured = intake.take(GST_PAD_PROBE_INFO_BUFFER(info));
    }
    if (measured) return GST_PAD_PROBE_OK;
    if (!intake.told_.exchange(true)) {
      GstObject* sink = GST_OBJECT_PARENT(pad);
      gst_element_post_message(
          GST_ELEMENT(sink), gst_message_new_application(sink, gst_structure_new_empty("failed")));
    }
    return GST_PAD_PROBE_DROP;
  }

  // Read from the stream's own caps, which it may change midway (a chained file's channel count).
  void readCaps(GstEvent* event) {
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure* format =
        caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    int channels = 0;
    int rate = 0;
    const char* name = format ? gst_structure_get_string(format, "format") : nullptr;
    std::lock_guard lock(mutex_);
    channels_ = 0;
    if (!format || !gst_structure_get_int(format, "channels", &channels) || channels < 1 ||
        !gst_structure_get_int(format, "rate", &rate) || rate < 1 || !name) {
      return;
    }
    const std::string_view named(name);
    channels_ = static_cast<unsigned>(channels);
    rate_ = rate;
    format_ = named == "S16LE"   ? SampleFormat::kS16
              : named == "S32LE" ? SampleFormat::kS32
                                 : SampleFormat::kF32;
  }

  // Takes in one buffer; whether the stream may go on. Once it may not, nothing more is taken.
  bool take(GstBuffer* buffer) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = measure(buffer);
    ++buffers_;
    return !failure_;
  }

  std::optional<Error> measure(GstBuffer* buffer) {
    if (channels_ == 0) {
      return Error{"cannot decode the file: the decoder gave no channel count or rate"};
    }
    MappedBuffer mapped(buffer);
    if (!mapped.ok()) return Error{"cannot read the decoded audio"};
    std::uint64_t samples = 0;
    switch (format_) {
      case SampleFormat::kS16:
        samples = add(mapped.samples<std::int16_t>(), 32768.0);
        break;
      case SampleFormat::kS32:
        samples = add(mapped.samples<std::int32_t>(), 2147483648.0);
        break;
      case SampleFormat::kF32:
        samples = add(mapped.samples<float>(), 1.0);
        break;
    }
    length_.add(samples / channels_, rate_);
    if (length_.seconds() > static_cast<double>(audioLimit_.count())) {
      return Error{"cannot decode the file: it holds more audio than a track can"};
    }
    return std::nullopt;
  }

  // Takes in samples whose full scale is `fullScale`.
  template <class Sample>
  std::uint64_t add(std::span<const Sample> samples, double fullScale) {
    peaks_.add(samples, channels_);
    double loudest = 0;
    for (const Sample sample : samples) loudest = std::max(loudest, std::abs(double(sample)));
    loudest_ = std::max(loudest_, loudest / fullScale);
    return samples.size();
  }

  const std::chrono::seconds audioLimit_;
  std::atomic<std::uint64_t> buffers_ = 0;
  // Whether the sink has told the bus of the failure: once is enough.
  std::atomic<bool> told_ = false;
  mutable std::mutex mutex_;
  std::optional<Error> failure_;
  unsigned channels_ = 0;
  int rate_ = 0;
  SampleFormat format_ = SampleFormat::kF32;
  PeakAccumulator peaks_;
  Length length_;
  double loudest_ = 0;
};

Result<Pass> streamPass(GstElement* pipeline, Intake& intake, const Budget& budget);

// One decode of the whole file from its first byte, at `sampleRate` or, without one, at the
// file's own rate.
Result<Pass> decodePass(int fd, const command::DecodeAudioFile& request, const Budget& budget) {
  const auto& sampleRate = request.sampleRate;
  // decodebin's audio pad is linked once it appears; a file without audio leaves it unlinked
  // and ends in an error. The samples are measured on their way into the sink, on the decoder's
  // own thread, which so never runs ahead of the measuring and memory stays flat. Without a rate
  // asked for, nothing resamples.
  const auto description =
      std::string("filesrc name=source ! decodebin ! audioconvert ! ") +
      (sampleRate ? "audioresample ! " : "") + "capsfilter caps=\"audio/x-raw," +
      (sampleRate ? kResampledFormat : kSampleFormats) + ",layout=interleaved" +
      (sampleRate ? ",rate=" + std::to_string(*sampleRate) : "") +
      "\" ! fakesink name=sink sync=false silent=true enable-last-sample=false";
  GErrorPtr parseError;
  GstElement* parsed = gst_parse_launch(description.c_str(), out(parseError));
  if (!parsed) return Error{"cannot build the decoder"};
  Pipeline pipeline(GST_ELEMENT(gst_object_ref_sink(parsed)));
  if (parseError) return Error{std::string("cannot build the decoder: ") + parseError->message};
  GObjectPtr<GstElement> source(gst_bin_get_by_name(GST_BIN(pipeline.get()), "source"));
  GObjectPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
  auto intake = std::make_shared<Intake>(budget.audio());
  if (!source || !sink || !Intake::attach(sink.get(), intake)) {
    return Error{"cannot build the decoder"};
  }
  // The file already opened and judged, reached again through its descriptor, so a path swapped
  // since cannot redirect it. filesrc rather than fdsrc: only filesrc lets the demuxers pull
  // ranges where they want them, and in push mode Ogg's demuxer keeps the padding past the
  // stream's last sample, which the length and the bars would count.
  const auto location = "/proc/self/fd/" + std::to_string(fd);
  g_object_set(source.get(), "location", location.c_str(), nullptr);
  if (request.background) runInBackground(pipeline.get());
  auto pass = streamPass(pipeline.get(), *intake, budget);
  // A decoder given up on may be the one that is stuck.
  if (!pass.ok()) releaseAside(std::move(pipeline), std::move(source), std::move(sink));
  return pass;
}

// The pass itself, on a pipeline built and pointed at the file: the worker follows the bus
// while the streaming thread measures.
Result<Pass> streamPass(GstElement* pipeline, Intake& intake, const Budget& budget) {
  GObjectPtr<GstBus> bus(gst_element_get_bus(pipeline));
  auto watch = budget.watch();
  StreamTags tags;
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    return pendingError(bus.get(), tags).value_or(Error{"cannot decode the file"});
  }
  constexpr auto kTypes =
      GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS | GST_MESSAGE_ERROR |
                     GST_MESSAGE_TAG | GST_MESSAGE_APPLICATION);
  std::uint64_t buffers = 0;
  for (bool ended = false; !ended;) {
    if (auto stop = budget.spent(watch)) return *stop;
    GstMessagePtr message(gst_bus_timed_pop_filtered(bus.get(), kPollInterval, kTypes));
    // Prerolled, or decoded audio since the last look: the decoder moves.
    if (const auto now = intake.buffers(); now != buffers) {
      buffers = now;
      watch.progressed();
    }
    if (!message) continue;
    switch (GST_MESSAGE_TYPE(message.get())) {
      case GST_MESSAGE_ERROR:
        return errorOf(message.get());
      case GST_MESSAGE_TAG:
        tags.add(message.get());
        break;
      case GST_MESSAGE_APPLICATION:
        if (auto failure = intake.failure()) return *failure;
        break;
      case GST_MESSAGE_ASYNC_DONE:
        watch.progressed();
        break;
      case GST_MESSAGE_EOS:
        ended = true;
        break;
      default:
        break;
    }
  }
  if (auto error = pendingError(bus.get(), tags)) return *error;
  return intake.pass(std::move(tags));
}

// Files decoded since the process started, for the tests to tell a decode from a kept answer.
std::atomic<unsigned long> decodes = 0;

// The analysis of an open file, which stays open for the decoder to read through.
Result<CachedAnalysis> decodeFile(const FileDescriptor& file,
                                  const command::DecodeAudioFile& request, const Budget& budget,
                                  const AudioAnalysis::Covers& covers) {
  if (!gstreamerReady()) return Error{"the audio decoder cannot start"};
  // A header that promises what the file cannot hold is refused before any decoder trusts it.
  if (auto fault = wavFileFault(file.get())) return Error{"cannot decode the file: " + *fault};
  ++decodes;
  auto decoded = decodePass(file.get(), request, budget);
  if (!decoded.ok()) return decoded.error();
  auto& result = decoded.value();
  CachedAnalysis analysis{.duration = result.seconds,
                          .peaks = result.peaks.peaks(),
                          .tags = result.tags.tags(),
                          .loudest = result.loudest};
  if (covers) analysis.cover = covers(result.tags, request.source).value_or("");
  return analysis;
}

}  // namespace

struct AudioAnalysis::Task {
  command::DecodeAudioFile request;
  Answer answer;
  Result<Json> result = Error{"not run"};
};

AudioAnalysis::AudioAnalysis(Open open, AnalysisLimits limits, Covers covers, Measured measured,
                             KeptAnalyses* kept)
    : open_(std::move(open)),
      limits_(limits),
      covers_(std::move(covers)),
      measured_(std::move(measured)),
      kept_(kept) {
  pool_ = g_thread_pool_new(&AudioAnalysis::work, this, kWorkers, FALSE, nullptr);
}

AudioAnalysis::~AudioAnalysis() { shutdown(); }

void AudioAnalysis::shutdown() {
  if (!pool_) return;
  stopping_ = true;
  // Queued decodes still go through a worker, which answers them at once; so every task is
  // freed, and no worker outlives the scope judge it calls.
  g_thread_pool_free(pool_, FALSE, TRUE);
  pool_ = nullptr;
}

void AudioAnalysis::call(command::DecodeAudioFile request, Answer answer) {
  if (!pool_) return answer(Error{"the audio analysis has stopped"});
  auto task = std::make_unique<Task>();
  task->request = std::move(request);
  task->answer = std::move(answer);
  g_thread_pool_push(pool_, task.release(), nullptr);
}

void AudioAnalysis::work(gpointer data, gpointer self) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  auto& service = *static_cast<AudioAnalysis*>(self);
  const auto& request = task->request;
  // Nothing may be thrown back into the thread pool: a failed decode answers its error.
  try {
    if (service.stopping_) {
      task->result = kCancelled;
    } else if (auto file = service.open_(request.source); !file.ok()) {
      task->result = file.error();
    } else {
      task->result = service.analyse(file.value(), request);
    }
  } catch (const std::exception& error) {
    task->result = Error{error.what()};
  }
  // A background analysis's answer waits for any frame due: a click drawn late is felt, an
  // analysis landing a few milliseconds later is not.
  const int priority = request.background ? kBelowDrawing : G_PRIORITY_DEFAULT;
  onMainThread([task = std::move(task)] { task->answer(std::move(task->result)); }, priority);
}

Result<Json> AudioAnalysis::analyse(const FileDescriptor& file,
                                    const command::DecodeAudioFile& request) {
  const auto identity = identityOf(file.get());
  const bool keepable = kept_ && identity && !request.source.upload && !request.sampleRate;
  auto known = keepable ? kept_->find(*identity) : std::nullopt;
  if (!known) {
    auto decoded = decodeFile(file, request, Budget(limits_, stopping_), covers_);
    if (!decoded.ok()) return decoded.error();
    known = std::move(decoded.value());
    if (keepable) kept_->put(*identity, *known);
  }
  if (identity && measured_) measured_(*identity, MeasuredAudio{known->loudest, known->duration});
  return analysisJson(*known);
}

namespace testing {
unsigned long filesDecoded() { return decodes; }
}  // namespace testing

}  // namespace quorl::gtk
