#include "platform/gtk/engine/sound_output.h"

#include "platform/gtk/gst/gstreamer.h"

namespace quorl::gtk {
namespace {

// playbin's flags: audio only; with a sound server the volume is left to the sink, which applies
// it to the stream at once instead of to the samples already queued for the sound card.
constexpr guint kAudioOnly = 0x2;
constexpr guint kSoftVolume = 0x10;

}  // namespace

SoundOutput chooseSoundOutput() {
  if (GstElement* pulse = gst_element_factory_make("pulsesink", nullptr)) {
    Pipeline probe(GST_ELEMENT(gst_object_ref_sink(pulse)));
    if (gst_element_set_state(pulse, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
      return {"pulsesink", kAudioOnly};
    }
  }
  return {"autoaudiosink", kAudioOnly | kSoftVolume};
}

std::string soundOutputChain(LoudnessMode loudness, const std::string& sink) {
  std::string chain = "audioconvert ! audio/x-raw,format=F32LE,layout=interleaved ! ";
  // The gain stays within full scale by itself; the limiter is there should a file's measure
  // ever fall short of what it plays.
  if (loudness != LoudnessMode::Off) chain += "volume name=loudness ! rglimiter ! ";
  return chain + "capsfilter name=tap caps=audio/x-raw,format=F32LE,layout=interleaved ! " + sink +
         " name=output";
}

}  // namespace quorl::gtk
