/*
 * Carries one next track through states that the engine's thread and playbin's streaming threads
 * share under a mutex. Arming stores a uri, the about-to-finish callback takes it and sets it on
 * the playbin, and the new stream's start or the track's end brings the state back to Idle. If the
 * track is taken back in between, the pad probe swaps the next stream's start for an EOS and drops
 * what follows.
 */
#include "platform/gtk/engine/handoff.h"

namespace quorl::gtk {

void Handoff::arm(std::optional<Armed> next) {
  std::lock_guard lock(mutex_);
  // Once the uri is with playbin, arming would overwrite the serial that started() has to report,
  // so the later states stay until end() or started() clears them.
  if (!std::holds_alternative<Idle>(state_) && !std::holds_alternative<Armed>(state_)) return;
  if (next) {
    state_ = std::move(*next);
  } else {
    state_ = Idle{};
  }
}

bool Handoff::takeBack() {
  std::lock_guard lock(mutex_);
  if (const auto* taken = std::get_if<Taken>(&state_)) {
    state_ = TakenBack{taken->serial};
    return true;
  }
  // A second call while TakenBack stands changes nothing and answers false, so the caller sets its
  // taken track aside just once.
  if (std::holds_alternative<Armed>(state_)) state_ = Idle{};
  return false;
}

bool Handoff::handingOver() {
  std::lock_guard lock(mutex_);
  return !std::holds_alternative<Idle>(state_) && !std::holds_alternative<Armed>(state_);
}

bool Handoff::end() {
  std::lock_guard lock(mutex_);
  const bool back =
      std::holds_alternative<TakenBack>(state_) || std::holds_alternative<Cut>(state_);
  state_ = Idle{};
  return back;
}

std::optional<int> Handoff::started() {
  std::lock_guard lock(mutex_);
  const auto serial = std::visit(
      [](const auto& state) -> std::optional<int> {
        using State = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<State, Idle> || std::is_same_v<State, Armed>) {
          return std::nullopt;
        } else {
          return state.serial;
        }
      },
      state_);
  // Armed is left standing, since its uri has not been handed over yet.
  if (serial) state_ = Idle{};
  return serial;
}

std::optional<std::string> Handoff::hand() {
  std::lock_guard lock(mutex_);
  auto* armed = std::get_if<Armed>(&state_);
  if (!armed) return std::nullopt;
  // Moved out first: the assignment below destroys the Armed that `armed` points into.
  auto uri = std::move(armed->uri);
  state_ = Taken{armed->serial};
  return uri;
}

Handoff::Passing Handoff::pass(GstPadProbeInfo* info) {
  std::lock_guard lock(mutex_);
  if (std::holds_alternative<Cut>(state_)) return Passing::Drop;
  if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM)) return Passing::Keep;
  auto* event = GST_PAD_PROBE_INFO_EVENT(info);
  guint group = 0;
  if (GST_EVENT_TYPE(event) != GST_EVENT_STREAM_START || !gst_event_parse_group_id(event, &group)) {
    return Passing::Keep;
  }
  // The first group is only recorded. With 7 recorded, another 7 is no new stream, while 8 is one,
  // and turns TakenBack into Cut.
  const bool next = group_ && *group_ != group;
  group_ = group;
  const auto* back = std::get_if<TakenBack>(&state_);
  if (!next || !back) return Passing::Keep;
  state_ = Cut{back->serial};
  return Passing::EndHere;
}

namespace {

// On a streaming thread.
GstPadProbeReturn onSoundOutputData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  switch ((*static_cast<SharedHandoff*>(data))->pass(info)) {
    case Handoff::Passing::Keep:
      return GST_PAD_PROBE_OK;
    case Handoff::Passing::Drop:
      return GST_PAD_PROBE_DROP;
    case Handoff::Passing::EndHere:
      // The probe's info holds the reference to the event, so the old one is released before the
      // EOS takes its place, and OK sends the EOS on.
      gst_event_unref(GST_PAD_PROBE_INFO_EVENT(info));
      GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_eos();
      return GST_PAD_PROBE_OK;
  }
  return GST_PAD_PROBE_OK;
}

// Called on a streaming thread, with the last of the loaded track's data decoded: the uri set now
// is the next stream of the same pipeline.
void onAboutToFinish(GstElement* playbin, gpointer data) {
  if (auto uri = (*static_cast<SharedHandoff*>(data))->hand()) {
    g_object_set(playbin, "uri", uri->c_str(), nullptr);
  }
}

// The temporary unique_ptr deletes the heap copy of the shared pointer, giving up one reference;
// the Handoff lives on while another holder remains.
void releaseHandoff(gpointer data) {
  std::unique_ptr<SharedHandoff>(static_cast<SharedHandoff*>(data));
}
void releaseHandoffClosure(gpointer data, GClosure*) { releaseHandoff(data); }

}  // namespace

void handOverNearTheEnd(GstElement* playbin, const SharedHandoff& handoff) {
  g_signal_connect_data(playbin, "about-to-finish", G_CALLBACK(onAboutToFinish),
                        std::make_unique<SharedHandoff>(handoff).release(), releaseHandoffClosure,
                        GConnectFlags(0));
}

void endWhereTakenBackStarts(GstPad* input, const SharedHandoff& handoff) {
  gst_pad_add_probe(input,
                    GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                    GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    onSoundOutputData, std::make_unique<SharedHandoff>(handoff).release(),
                    releaseHandoff);
}

}  // namespace quorl::gtk
