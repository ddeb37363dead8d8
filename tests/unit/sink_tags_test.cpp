/*
 * Builds one GStreamer tag list out of overlong and unprintable texts, a comment and a picture,
 * passes it through soundServerTags and reads the result back with GStreamer's own calls.
 */
#include "platform/gtk/engine/sink_tags.h"

#include <string>

#include <gtest/gtest.h>

#include "lib/track_tags.h"
#include "platform/gtk/gst/gstreamer.h"

namespace quorl::gtk {
namespace {

std::string stringTag(const GstTagList* tags, const char* tag) {
  const gchar* value = nullptr;
  return gst_tag_list_peek_string_index(tags, tag, 0, &value) ? value : "(none)";
}

TEST(SoundServerTags, KeepOnlyTheShortenedTitleArtistAndAlbum) {
  ASSERT_TRUE(gstreamerReady());
  // Every second byte is a control character, so a plain run of A comes out only if those are
  // dropped as well as the length cut.
  std::string artist;
  while (artist.size() < 300 * 1024) artist += "A\x01";
  const TagListPtr tags(gst_tag_list_new_empty());
  gst_tag_list_set_scope(tags.get(), GST_TAG_SCOPE_GLOBAL);
  GstBuffer* picture = gst_buffer_new_allocate(nullptr, 1024, nullptr);
  const Owned<GstSample, gst_sample_unref> image(
      gst_sample_new(picture, nullptr, nullptr, nullptr));
  // The sample holds its own reference to the buffer, so this one is given back.
  gst_buffer_unref(picture);
  gst_tag_list_add(tags.get(), GST_TAG_MERGE_APPEND, GST_TAG_TITLE, "\x01\x02", GST_TAG_ARTIST,
                   artist.c_str(), GST_TAG_ALBUM, "Kind of Blue", GST_TAG_COMMENT,
                   std::string(100000, 'c').c_str(), GST_TAG_IMAGE, image.get(), nullptr);

  const auto shortened = soundServerTags(tags.get());
  EXPECT_EQ(stringTag(shortened.get(), GST_TAG_TITLE), "(none)");
  EXPECT_EQ(stringTag(shortened.get(), GST_TAG_ARTIST), std::string(kTagTextLimit, 'A'));
  EXPECT_EQ(stringTag(shortened.get(), GST_TAG_ALBUM), "Kind of Blue");
  // Artist and album make the two; the comment, the picture and the title without a printable
  // character are gone.
  EXPECT_EQ(gst_tag_list_n_tags(shortened.get()), 2);
  EXPECT_EQ(gst_tag_list_get_scope(shortened.get()), GST_TAG_SCOPE_GLOBAL);
  EXPECT_EQ(gst_tag_list_n_tags(soundServerTags(nullptr).get()), 0);
}

}  // namespace
}  // namespace quorl::gtk
