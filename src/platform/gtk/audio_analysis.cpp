#include "platform/gtk/audio_analysis.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/file_descriptor.h"
#include "lib/peaks.h"
#include "lib/wav_header.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gstreamer.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/stream_tags.h"

namespace quorl::gtk {
namespace {

// Two at once: the page asks for one track at a time, and a second keeps a long file from
// holding up the next; more would only compete for the machine's cores with playback.
constexpr gint kWorkers = 2;
// How long a decode waits for its pipeline before it looks at the cancel flag again.
constexpr GstClockTime kPollInterval = 50 * GST_MSECOND;
// How much of a file's start its header is judged from: a WAV's chunks before its audio are small.
constexpr std::size_t kHeadBytes = 64 * 1024;

using SamplePtr = Owned<GstSample, gst_sample_unref>;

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
  std::span<const float> floats() const {
    return {reinterpret_cast<const float*>(info_.data), info_.size / sizeof(float)};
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

// What one file's analysis may spend.
class Budget {
 public:
  Budget(const AnalysisLimits& limits, const std::atomic<bool>& cancelled)
      : limits_(limits),
        cancelled_(cancelled),
        deadline_(g_get_monotonic_time() + limits.time.count()) {}

  ProgressWatch watch() const { return ProgressWatch(limits_.stalled.count()); }
  // Why the decode must stop now, if it must.
  std::optional<Error> spent(const ProgressWatch& watch) const {
    if (cancelled_) return kCancelled;
    if (watch.stalled()) return Error{"cannot decode the file: the decoder stopped moving"};
    if (g_get_monotonic_time() > deadline_) {
      return Error{"cannot decode the file: it takes too long"};
    }
    return std::nullopt;
  }
  std::optional<Error> tooMuch(double decodedSeconds) const {
    if (decodedSeconds <= static_cast<double>(limits_.audio.count())) return std::nullopt;
    return Error{"cannot decode the file: it holds more audio than a track can"};
  }

 private:
  AnalysisLimits limits_;
  const std::atomic<bool>& cancelled_;
  gint64 deadline_;
};

// What the pass over the file gives: its bars, the length of what was decoded, and its tags.
struct Pass {
  PeakAccumulator peaks;
  double seconds;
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

Result<Pass> streamPass(GstElement* pipeline, GstElement* sinkElement, const Budget& budget);

// One decode of the whole file from its first byte, at `sampleRate` or, without one, at the
// file's own rate.
Result<Pass> decodePass(int fd, std::optional<int> sampleRate, const Budget& budget) {
  // decodebin's audio pad is linked once it appears; a file without audio leaves it unlinked
  // and ends in an error. The sink holds a few buffers at most: beyond them the decoder waits
  // for this thread, which is what keeps memory flat. Without a rate asked for, nothing resamples.
  const auto description = std::string("filesrc name=source ! decodebin ! audioconvert ! ") +
                           (sampleRate ? "audioresample ! " : "") +
                           "capsfilter caps=audio/x-raw,format=F32LE,layout=interleaved" +
                           (sampleRate ? ",rate=" + std::to_string(*sampleRate) : "") +
                           " ! appsink name=sink sync=false max-buffers=8 enable-last-sample=false";
  GErrorPtr parseError;
  GstElement* parsed = gst_parse_launch(description.c_str(), out(parseError));
  if (!parsed) return Error{"cannot build the decoder"};
  Pipeline pipeline(GST_ELEMENT(gst_object_ref_sink(parsed)));
  if (parseError) return Error{std::string("cannot build the decoder: ") + parseError->message};
  GObjectPtr<GstElement> source(gst_bin_get_by_name(GST_BIN(pipeline.get()), "source"));
  GObjectPtr<GstElement> sinkElement(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
  if (!source || !sinkElement) return Error{"cannot build the decoder"};
  // The file already opened and judged, reached again through its descriptor, so a path swapped
  // since cannot redirect it. filesrc rather than fdsrc: only filesrc lets the demuxers pull
  // ranges where they want them, and in push mode Ogg's demuxer keeps the padding past the
  // stream's last sample, so the frames would differ from the page's own decode.
  const auto location = "/proc/self/fd/" + std::to_string(fd);
  g_object_set(source.get(), "location", location.c_str(), nullptr);
  auto pass = streamPass(pipeline.get(), sinkElement.get(), budget);
  // A decoder given up on may be the one that is stuck.
  if (!pass.ok()) releaseAside(std::move(pipeline), std::move(source), std::move(sinkElement));
  return pass;
}

// The pass itself, on a pipeline built and pointed at the file.
Result<Pass> streamPass(GstElement* pipeline, GstElement* sinkElement, const Budget& budget) {
  auto* sink = GST_APP_SINK(sinkElement);
  GObjectPtr<GstBus> bus(gst_element_get_bus(pipeline));
  auto watch = budget.watch();
  StreamTags tags;

  const auto failed = [&] {
    return pendingError(bus.get(), tags).value_or(Error{"cannot decode the file"});
  };
  const auto prerolling = gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (prerolling == GST_STATE_CHANGE_FAILURE) return failed();
  while (prerolling == GST_STATE_CHANGE_ASYNC) {
    if (auto stop = budget.spent(watch)) return *stop;
    GstMessagePtr message(gst_bus_timed_pop_filtered(
        bus.get(), kPollInterval,
        GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_TAG)));
    if (!message) continue;
    if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) return errorOf(message.get());
    if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_TAG) {
      tags.add(message.get());
      continue;
    }
    break;
  }

  watch.progressed();
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    return failed();
  }
  PeakAccumulator peaks;
  Length length;

  for (;;) {
    if (auto stop = budget.spent(watch)) return *stop;
    SamplePtr sample(gst_app_sink_try_pull_sample(sink, kPollInterval));
    if (!sample) {
      if (auto error = pendingError(bus.get(), tags)) return *error;
      if (gst_app_sink_is_eos(sink)) break;
      continue;
    }
    watch.progressed();
    // Read from each buffer's own caps: a stream may change its channel count midway.
    int channels = 0;
    int bufferRate = 0;
    const GstCaps* caps = gst_sample_get_caps(sample.get());
    const GstStructure* format =
        caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    if (!format || !gst_structure_get_int(format, "channels", &channels) || channels < 1 ||
        !gst_structure_get_int(format, "rate", &bufferRate) || bufferRate < 1) {
      return Error{"cannot decode the file: the decoder gave no channel count or rate"};
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    if (!buffer) continue;
    MappedBuffer mapped(buffer);
    if (!mapped.ok()) return Error{"cannot read the decoded audio"};
    const auto samples = mapped.floats();
    length.add(samples.size() / static_cast<unsigned>(channels), bufferRate);
    if (auto stop = budget.tooMuch(length.seconds())) return *stop;
    peaks.add(samples, static_cast<unsigned>(channels));
  }
  if (auto error = pendingError(bus.get(), tags)) return *error;
  return Pass{std::move(peaks), length.seconds(), std::move(tags)};
}

// A header that promises what the file cannot hold is refused before any decoder trusts it.
std::optional<Error> headerFault(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return std::nullopt;
  std::string head(kHeadBytes, '\0');
  const auto got = pread(fd, head.data(), head.size(), 0);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  auto fault = wavHeaderFault(head, static_cast<std::uint64_t>(status.st_size));
  if (!fault) return std::nullopt;
  return Error{"cannot decode the file: " + *fault};
}

// The analysis of an open file, which stays open for the decoder to read through.
Result<Json> decodeFile(const FileDescriptor& file, const command::DecodeAudioFile& request,
                        const Budget& budget, const AudioAnalysis::Covers& covers) {
  if (!gstreamerReady()) return Error{"the audio decoder cannot start"};
  if (auto fault = headerFault(file.get())) return *fault;
  const auto decoded = decodePass(file.get(), request.sampleRate, budget);
  if (!decoded.ok()) return decoded.error();
  const auto& result = decoded.value();
  Json peaks = Json::array();
  for (const double peak : result.peaks.peaks()) peaks.push_back(peak);
  Json answer{{"duration", result.seconds},
              {"peaks", std::move(peaks)},
              {"tags", tagsJson(result.tags.tags())}};
  if (covers) {
    if (auto cover = covers(result.tags, request.source)) answer["cover"] = std::move(*cover);
  }
  return answer;
}

}  // namespace

struct AudioAnalysis::Task {
  command::DecodeAudioFile request;
  Answer answer;
  Result<Json> result = Error{"not run"};
};

AudioAnalysis::AudioAnalysis(Open open, AnalysisLimits limits, Covers covers)
    : open_(std::move(open)), limits_(limits), covers_(std::move(covers)) {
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
      task->result = decodeFile(file.value(), request, Budget(service.limits_, service.stopping_),
                                service.covers_);
    }
  } catch (const std::exception& error) {
    task->result = Error{error.what()};
  }
  onMainThread([task = std::move(task)] { task->answer(std::move(task->result)); });
}

}  // namespace quorl::gtk
