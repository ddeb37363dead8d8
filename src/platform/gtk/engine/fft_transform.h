#pragma once

#include "lib/analyser_frame.h"

namespace quorl::gtk {

// The analyser's transform through GStreamer's FFT. Each one has its own working memory, so it is
// used by one thread at a time.
AnalyserTransform gstreamerTransform();

}  // namespace quorl::gtk
