/*
 * Runs readTrackPlaces over real files in a temporary folder: FLACs that a GStreamer pipeline
 * encodes and tags on the spot, an untagged WAV, bytes that are no audio and a path where no file
 * is. The answers are matched to the paths by position, so a file that gives nothing still takes
 * up an entry.
 */
#include "platform/gtk/analysis/track_places.h"

#include <gst/gst.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../wav_file.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "temp_dir.h"

namespace quorl {

// GoogleTest finds this by argument-dependent lookup, which does not look into the unnamed
// namespace below, so it stands outside it.
void PrintTo(const TrackPlace& place, std::ostream* out) {
  *out << "{disc " << place.disc << ", track " << place.track << "}";
}

namespace {

using testing::TempDir;

// A short FLAC file whose tags say what `tags` does (GStreamer's tag list syntax, each number
// typed).
void writeTaggedFlac(const std::filesystem::path& file, const std::string& tags) {
  // GStreamer must be initialised before a pipeline is parsed; calling this again for the next
  // file does nothing.
  gst_init(nullptr, nullptr);
  // Four buffers and the source ends by itself, which is what brings the EOS awaited below.
  const std::string description = "audiotestsrc num-buffers=4 ! audioconvert ! taginject tags=\"" +
                                  tags + "\" ! flacenc ! filesink location=\"" + file.string() +
                                  "\"";
  gtk::GErrorPtr failed;
  gtk::GObjectPtr<GstElement> pipeline(gst_parse_launch(description.c_str(), gtk::out(failed)));
  ASSERT_TRUE(pipeline) << (failed ? failed->message : "");
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  gtk::GObjectPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
  // EOS reaches the bus once filesink has taken everything, so the file is complete by then. After
  // 20 seconds the pop returns null, hence the check of `end` before its type.
  GstMessage* end = gst_bus_timed_pop_filtered(
      bus.get(), 20 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  ASSERT_TRUE(end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS);
  gst_message_unref(end);
  // An element has to be back in the NULL state before its last reference goes.
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

TEST(TrackPlaces, ReadsTheDiscAndTrackNumbersOfEachFile) {
  TempDir dir;
  writeTaggedFlac(dir / "both.flac", "track-number=(uint)3,album-disc-number=(uint)2");
  writeTaggedFlac(dir / "track.flac", "track-number=(uint)7");
  writeTaggedFlac(dir / "disc.flac", "album-disc-number=(uint)1");
  dir.file("plain.wav", test_audio::wavTone(0.2, 8000));
  dir.file("broken.mp3", "not audio at all");

  const std::vector<std::string> paths = {
      (dir / "both.flac").string(), (dir / "track.flac").string(), (dir / "disc.flac").string(),
      (dir / "plain.wav").string(), (dir / "broken.mp3").string(), (dir / "missing.ogg").string()};
  const auto places = gtk::readTrackPlaces(paths, [] { return false; });
  // A track without a disc is kept with disc 0, as in {0, 7}; a disc without a track gives
  // nothing.
  EXPECT_EQ(places, (std::vector<std::optional<TrackPlace>>{TrackPlace{2, 3}, TrackPlace{0, 7},
                                                            std::nullopt, std::nullopt,
                                                            std::nullopt, std::nullopt}));

  // Asked to stop, it reads nothing more.
  EXPECT_EQ(gtk::readTrackPlaces(paths, [] { return true; }),
            std::vector<std::optional<TrackPlace>>(paths.size()));
}

}  // namespace
}  // namespace quorl
