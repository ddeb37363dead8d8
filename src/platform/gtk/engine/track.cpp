/*
 * Gives playbin a uri for an open descriptor and reads times from an element.
 */
#include "platform/gtk/engine/track.h"

namespace quorl::gtk {

std::string uriOf(const FileDescriptor& file) {
  const auto location = "/proc/self/fd/" + std::to_string(file.get());
  GCharPtr uri(g_filename_to_uri(location.c_str(), nullptr, nullptr));
  return uri.get();
}

std::optional<double> query(GstElement* element, gboolean (*how)(GstElement*, GstFormat, gint64*)) {
  gint64 value = -1;
  if (!how(element, GST_FORMAT_TIME, &value) || value < 0) return std::nullopt;
  // 1500000000 ns gives 1.5.
  return double(value) / GST_SECOND;
}

}  // namespace quorl::gtk
