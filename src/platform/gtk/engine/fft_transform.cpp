#include "platform/gtk/engine/fft_transform.h"

#include <gst/fft/gstfftf32.h>

#include <memory>
#include <vector>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

AnalyserTransform gstreamerTransform() {
  struct Transform {
    Owned<GstFFTF32, gst_fft_f32_free> fft{gst_fft_f32_new(kAnalyserFftSize, FALSE)};
    // The FFT gives the Nyquist bin as well.
    std::vector<GstFFTF32Complex> output = std::vector<GstFFTF32Complex>(kAnalyserBinCount + 1);
  };
  // Shared, since a std::function is copyable; copies are never used side by side.
  auto transform = std::make_shared<Transform>();
  return [transform](const AnalyserBlock& block, AnalyserSpectrum& spectrum) {
    // libgstfft's forward transform is unscaled, as the analyser expects.
    gst_fft_f32_fft(transform->fft.get(), block.data(), transform->output.data());
    for (std::size_t k = 0; k < kAnalyserBinCount; ++k) {
      spectrum[k] = {transform->output[k].r, transform->output[k].i};
    }
  };
}

}  // namespace quorl::gtk
