/*
 * A pad probe copies the float samples streaming past into a history, filed under their stream
 * time, and a frame is later computed from the block that ends at an asked position. Caps events
 * supply the rate and channel count, segment events the mapping from timestamps to stream time;
 * until both are in, buffers are passed over. The streaming thread and the callers of the tap meet
 * in one shared block behind its mutex, while the transform works outside it.
 */
#include "platform/gtk/engine/analyser_tap.h"

#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "lib/sample_history.h"
#include "platform/gtk/engine/fft_transform.h"

namespace quorl::gtk {

struct AnalyserTap::Shared {
  std::mutex mutex;
  // All below under the mutex.
  SampleHistory history;
  // Zeroed, which makes its format GST_FORMAT_UNDEFINED, so takeBuffer keeps nothing until a
  // segment in time format arrives.
  GstSegment segment{};
  // 0 means no usable format. takeCaps sets rate and channels together, so testing the rate alone
  // covers both.
  int rate = 0;
  unsigned channels = 0;
  bool wanted = true;
  std::vector<float> scratch;
};

namespace {

using SharedRef = std::shared_ptr<AnalyserTap::Shared>;
using CapsPtr = Owned<GstCaps, gst_caps_unref>;
using EventPtr = Owned<GstEvent, gst_event_unref>;

// Flush events are not part of the downstream mask and have to be asked for by name; without them
// takeEvent would not see FLUSH_STOP.
constexpr auto kProbeMask = static_cast<GstPadProbeType>(
    GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
    GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH);

void takeCaps(AnalyserTap::Shared& shared, const GstCaps* caps) {
  int rate = 0, channels = 0;
  const GstStructure* format =
      caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  const bool known = format && gst_structure_get_int(format, "rate", &rate) &&
                     gst_structure_get_int(format, "channels", &channels) && rate > 0 &&
                     channels > 0;
  // Null or empty caps, a missing field or a value of 0 or less reset both, which stops takeBuffer
  // until good caps come.
  shared.rate = known ? rate : 0;
  shared.channels = known ? static_cast<unsigned>(channels) : 0;
}

void takeBuffer(AnalyserTap::Shared& shared, GstBuffer* buffer) {
  if (!shared.wanted || shared.rate == 0 || shared.segment.format != GST_FORMAT_TIME) return;
  std::optional<std::int64_t> streamTime;
  // A buffer without a timestamp is still added, with an empty stream time.
  if (GST_BUFFER_PTS_IS_VALID(buffer)) {
    guint64 time = 0;
    // Signed: a decoder may start a buffer a little before where a seek landed.
    const int sign = gst_segment_to_stream_time_full(&shared.segment, GST_FORMAT_TIME,
                                                     GST_BUFFER_PTS(buffer), &time);
    // 1 means `time` is the stream time, -1 that it is the distance below zero, 0 that there is no
    // mapping. With a segment that starts at 10 s for stream time 0, a PTS of 9.99 s gives -1 and
    // 10 ms, kept as -10 ms.
    if (sign == 0) return;
    streamTime = sign > 0 ? static_cast<std::int64_t>(time) : -static_cast<std::int64_t>(time);
  }
  // Copied rather than mapped: a buffer holds a few milliseconds, and the copy is down-mixed at
  // once.
  shared.scratch.resize(gst_buffer_get_size(buffer) / sizeof(float));
  // The extract may copy fewer bytes than asked, so only the floats that really arrived are passed
  // on. The size is rounded down to whole floats: 4098 bytes make 1024.
  const auto copied =
      gst_buffer_extract(buffer, 0, shared.scratch.data(), shared.scratch.size() * sizeof(float));
  shared.history.add(streamTime, shared.rate, shared.channels,
                     std::span<const float>(shared.scratch).first(copied / sizeof(float)));
}

void takeEvent(AnalyserTap::Shared& shared, GstEvent* event) {
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      takeCaps(shared, caps);
      break;
    }
    case GST_EVENT_SEGMENT:
      gst_event_copy_segment(event, &shared.segment);
      break;
    case GST_EVENT_FLUSH_STOP:
      // A seek: what was kept is no longer going to be heard.
      shared.history.clear();
      break;
    default:
      break;
  }
}

// Runs under the mutex for a whole buffer list, and answers OK in every case, so the stream passes
// on unchanged.
GstPadProbeReturn onProbe(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto& shared = **static_cast<SharedRef*>(data);
  std::lock_guard lock(shared.mutex);
  const auto type = GST_PAD_PROBE_INFO_TYPE(info);
  if (type & GST_PAD_PROBE_TYPE_BUFFER) {
    takeBuffer(shared, GST_PAD_PROBE_INFO_BUFFER(info));
  } else if (type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
    GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    for (guint i = 0; i < gst_buffer_list_length(list); ++i) {
      takeBuffer(shared, gst_buffer_list_get(list, i));
    }
  } else if (type & (GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH)) {
    takeEvent(shared, GST_PAD_PROBE_INFO_EVENT(info));
  }
  return GST_PAD_PROBE_OK;
}

// Takes back the reference that attach released to the probe: the temporary unique_ptr deletes it
// at once.
void releaseProbeData(gpointer data) { std::unique_ptr<SharedRef>(static_cast<SharedRef*>(data)); }

}  // namespace

AnalyserTap::AnalyserTap() : shared_(std::make_shared<Shared>()), analyser_(gstreamerTransform()) {}

AnalyserTap::~AnalyserTap() { detach(); }

void AnalyserTap::detach() {
  if (pad_ && probe_ != 0) gst_pad_remove_probe(pad_.get(), probe_);
  probe_ = 0;
  pad_.reset();
}

void AnalyserTap::attach(GstPad* pad) {
  detach();
  {
    std::lock_guard lock(shared_->mutex);
    // Back to undefined, so that the checks at the end of attach can tell whether the new probe
    // has already delivered a segment or a format.
    gst_segment_init(&shared_->segment, GST_FORMAT_UNDEFINED);
    shared_->rate = 0;
    shared_->channels = 0;
    shared_->history.clear();
  }
  pad_ = retain(pad);
  // Added before the sticky events are read: the other way round, an event arriving between the
  // two steps would be missed.
  probe_ = gst_pad_add_probe(pad, kProbeMask, onProbe,
                             std::make_unique<SharedRef>(shared_).release(), releaseProbeData);
  // A pad that has already streamed holds its format and segment as sticky events, which the
  // probe is not shown again; one the probe has seen since it was added is as new as those.
  std::lock_guard lock(shared_->mutex);
  if (shared_->rate == 0) {
    CapsPtr caps(gst_pad_get_current_caps(pad));
    takeCaps(*shared_, caps.get());
  }
  if (shared_->segment.format == GST_FORMAT_UNDEFINED) {
    EventPtr segment(gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0));
    if (segment) gst_event_copy_segment(segment.get(), &shared_->segment);
  }
}

void AnalyserTap::clear() {
  std::lock_guard lock(shared_->mutex);
  shared_->history.clear();
}

void AnalyserTap::want(bool wanted) {
  std::lock_guard lock(shared_->mutex);
  // Only samples are affected: caps and segments are still followed while frames are unwanted, so
  // wanting them again needs no new events.
  if (!wanted) shared_->history.clear();
  shared_->wanted = wanted;
}

std::optional<AnalyserFrame> AnalyserTap::frameAt(std::int64_t positionNs) {
  std::optional<AnalyserBlock> block;
  {
    std::lock_guard lock(shared_->mutex);
    block = shared_->history.blockEndingAt(positionNs);
  }
  // The transform runs outside the lock, so the streaming thread never waits for it.
  if (!block) return std::nullopt;
  return analyser_.frame(*block);
}

}  // namespace quorl::gtk
