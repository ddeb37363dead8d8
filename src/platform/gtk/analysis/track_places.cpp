/*
 * Reads disc and track numbers with one GStreamer discoverer, a file at a time. Results line up
 * with the paths: places[i] belongs to paths[i], and a file that fails, or is not reached before a
 * stop, keeps its empty entry.
 */
#include "platform/gtk/analysis/track_places.h"

#include <gst/pbutils/pbutils.h>

#include <climits>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {
namespace {

// Tags come with the first buffers; a file that takes longer to give them is not worth holding
// the rest of its folder for.
constexpr GstClockTime kTagTimeout = 2 * GST_SECOND;

// 0 stands for a missing tag and for a number too large for an int.
int placeNumber(const GstTagList* tags, const char* tag) {
  guint number = 0;
  if (!gst_tag_list_get_uint(tags, tag, &number) || number > INT_MAX) return 0;
  return static_cast<int>(number);
}

}  // namespace

std::vector<std::optional<TrackPlace>> readTrackPlaces(const std::vector<std::string>& paths,
                                                       const std::function<bool()>& stopped) {
  std::vector<std::optional<TrackPlace>> places(paths.size());
  GErrorPtr failed;
  GObjectPtr<GstDiscoverer> discoverer(gst_discoverer_new(kTagTimeout, out(failed)));
  if (!discoverer) return places;
  // A stop is noticed only between files, so it may first wait out one file's timeout.
  for (std::size_t i = 0; i < paths.size() && !stopped(); ++i) {
    GCharPtr uri(g_filename_to_uri(paths[i].c_str(), nullptr, nullptr));
    if (!uri) continue;
    GErrorPtr error;
    GObjectPtr<GstDiscovererInfo> info(
        gst_discoverer_discover_uri(discoverer.get(), uri.get(), out(error)));
    if (!info) continue;
    const GstTagList* tags = gst_discoverer_info_get_tags(info.get());
    if (!tags) continue;
    const int track = placeNumber(tags, GST_TAG_TRACK_NUMBER);
    // Track 7 without a disc tag gives {0, 7}; a disc without a track gives nothing.
    if (track > 0) places[i] = TrackPlace{placeNumber(tags, GST_TAG_ALBUM_VOLUME_NUMBER), track};
  }
  return places;
}

}  // namespace quorl::gtk
