/*
 * Merges the tag lists of a stream into one and reads track details and a cover out of it on
 * request. Both add overloads feed the merged list, which is created with the first tags; until
 * then the readers answer empty. Pictures pass a size check and a format check before they are
 * returned.
 */
#include "platform/gtk/gst/stream_tags.h"

#include <gst/tag/tag.h>

#include "lib/cover_art.h"

namespace quorl::gtk {
namespace {

using SamplePtr = Owned<GstSample, gst_sample_unref>;

std::optional<std::string> text(const GstTagList* tags, const char* tag) {
  const gchar* value = nullptr;
  // Peeks at the first value only; the string still belongs to the list, so it must be used while
  // the list lives.
  if (!tags || !gst_tag_list_peek_string_index(tags, tag, 0, &value) || !value) {
    return std::nullopt;
  }
  return tagText(value);
}

// A sample without an info structure, or without an image type in it, is not a front cover.
bool isFrontCover(GstSample* sample) {
  const GstStructure* info = gst_sample_get_info(sample);
  gint type = GST_TAG_IMAGE_TYPE_NONE;
  return info && gst_structure_get_enum(info, "image-type", GST_TYPE_TAG_IMAGE_TYPE, &type) &&
         type == GST_TAG_IMAGE_TYPE_FRONT_COVER;
}

// The sample's bytes when they are a picture within the cap.
std::optional<std::string> pictureOf(GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  // The size is checked before mapping, so an oversized picture is never copied.
  if (!buffer || gst_buffer_get_size(buffer) > kCoverByteLimit) return std::nullopt;
  GstMapInfo map{};
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return std::nullopt;
  // Copied before the unmap, after which map.data is no longer valid.
  std::string bytes(reinterpret_cast<const char*>(map.data), map.size);
  gst_buffer_unmap(buffer, &map);
  if (!pictureExtension(bytes)) return std::nullopt;
  return bytes;
}

// The first picture of `tag` that `wanted` accepts.
template <class Wanted>
std::optional<std::string> firstPicture(const GstTagList* tags, const char* tag, Wanted wanted) {
  const guint count = gst_tag_list_get_tag_size(tags, tag);
  for (guint i = 0; i < count; ++i) {
    GstSample* raw = nullptr;
    if (!gst_tag_list_get_sample_index(tags, tag, i, &raw)) continue;
    // The list hands out a new reference, dropped here at the end of each round.
    const SamplePtr sample(raw);
    if (!wanted(sample.get())) continue;
    // A wanted picture that is too large or of another format does not end the search; the next
    // one is tried.
    if (auto picture = pictureOf(sample.get())) return picture;
  }
  return std::nullopt;
}

}  // namespace

void StreamTags::add(GstMessage* message) {
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_TAG) return;
  GstTagList* tags = nullptr;
  gst_message_parse_tag(message, &tags);
  const TagListPtr owned(tags);
  add(owned.get());
}

void StreamTags::add(const GstTagList* tags) {
  if (!tags) return;
  if (!merged_) merged_.reset(gst_tag_list_new_empty());
  // With KEEP, a title "A" followed by "B" stays "A", while an album seen for the first time is
  // still added.
  gst_tag_list_insert(merged_.get(), tags, GST_TAG_MERGE_KEEP);
}

TrackTags StreamTags::tags() const {
  TrackTags tags;
  if (!merged_) return tags;
  tags.title = text(merged_.get(), GST_TAG_TITLE);
  tags.artist = text(merged_.get(), GST_TAG_ARTIST);
  tags.album = text(merged_.get(), GST_TAG_ALBUM);
  guint number = 0;
  if (gst_tag_list_get_uint(merged_.get(), GST_TAG_TRACK_NUMBER, &number)) {
    tags.trackNumber = tagTrackNumber(number);
  }
  return tags;
}

std::optional<std::string> StreamTags::picture() const {
  if (!merged_) return std::nullopt;
  const auto any = [](GstSample*) { return true; };
  if (auto front = firstPicture(merged_.get(), GST_TAG_IMAGE, isFrontCover)) return front;
  // Also reached when a front cover exists but was unusable.
  if (auto image = firstPicture(merged_.get(), GST_TAG_IMAGE, any)) return image;
  return firstPicture(merged_.get(), GST_TAG_PREVIEW_IMAGE, any);
}

}  // namespace quorl::gtk
