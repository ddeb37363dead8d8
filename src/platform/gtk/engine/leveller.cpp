/*
 * Works out a volume element's gain from the mode, the current stream's ReplayGain tags and a
 * measured peak. A pad probe brings the tags in, the public calls bring the other two, and each
 * path stores its value and calls apply() under the same lock.
 */
#include "platform/gtk/engine/leveller.h"

namespace quorl::gtk {

Leveller::Leveller(GObjectPtr<GstElement> gain, LoudnessMode mode)
    : gain_(std::move(gain)), mode_(mode) {
  std::lock_guard lock(mutex_);
  apply();
}

void Leveller::watch(GstPad* input, std::shared_ptr<Leveller> leveller) {
  using Shared = std::shared_ptr<Leveller>;
  gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &Leveller::onProbe,
                    std::make_unique<Shared>(std::move(leveller)).release(),
                    [](gpointer data) { std::unique_ptr<Shared>(static_cast<Shared*>(data)); });
}

GstPadProbeReturn Leveller::onProbe(GstPad*, GstPadProbeInfo* info, gpointer data) {
  (*static_cast<std::shared_ptr<Leveller>*>(data))->take(GST_PAD_PROBE_INFO_EVENT(info));
  return GST_PAD_PROBE_OK;
}

void Leveller::take(GstEvent* event) {
  std::lock_guard lock(mutex_);
  if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
    guint group = 0;
    const auto next = gst_event_parse_group_id(event, &group) ? std::optional(group) : std::nullopt;
    // A repeated start of the same group keeps the tags read so far; a start without a group id
    // clears them.
    if (next && next == group_) return;
    group_ = next;
    tags_ = {};
    return apply();
  }
  if (GST_EVENT_TYPE(event) != GST_EVENT_TAG) return;
  GstTagList* list = nullptr;
  gst_event_parse_tag(event, &list);
  double value = 0;
  // A list that lacks one of the gains leaves the value from an earlier tag event standing.
  if (gst_tag_list_get_double(list, GST_TAG_TRACK_GAIN, &value)) tags_.track = value;
  if (gst_tag_list_get_double(list, GST_TAG_ALBUM_GAIN, &value)) tags_.album = value;
  apply();
}

void Leveller::setMode(LoudnessMode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
  apply();
}

void Leveller::measured(guint group, double peak) {
  std::lock_guard lock(mutex_);
  measured_.emplace(group, peak);
  apply();
}

void Leveller::apply() {
  // A peak measured for group 5 while group 4 plays has no effect until group 5 starts.
  const auto peak = measured_ && group_ && measured_->first == *group_
                        ? std::optional(measured_->second)
                        : std::nullopt;
  g_object_set(gain_.get(), "volume", evenedGain(mode_, tags_, peak), nullptr);
}

}  // namespace quorl::gtk
