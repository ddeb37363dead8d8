/*
 * Swaps tag events on a pad for short ones rebuilt from the title, artist and album that
 * StreamTags keeps; other events pass untouched.
 */
#include "platform/gtk/engine/sink_tags.h"

namespace quorl::gtk {
namespace {

GstPadProbeReturn shortenTag(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (!event || GST_EVENT_TYPE(event) != GST_EVENT_TAG) return GST_PAD_PROBE_OK;
  GstTagList* tags = nullptr;
  gst_event_parse_tag(event, &tags);
  // Built before the old event is released, because `tags` belongs to that event; the new event
  // takes over the list, hence release().
  GstEvent* shortened = gst_event_new_tag(soundServerTags(tags).release());
  gst_event_unref(event);
  GST_PAD_PROBE_INFO_DATA(info) = shortened;
  return GST_PAD_PROBE_OK;
}

}  // namespace

TagListPtr soundServerTags(const GstTagList* tags) {
  StreamTags stream;
  stream.add(tags);
  const auto kept = stream.tags();
  TagListPtr shortened(gst_tag_list_new_empty());
  // A new list has stream scope, so without this a global tag list would turn into a stream one.
  if (tags) gst_tag_list_set_scope(shortened.get(), gst_tag_list_get_scope(tags));
  for (const auto& [tag, text] :
       {std::pair{GST_TAG_TITLE, &kept.title}, std::pair{GST_TAG_ARTIST, &kept.artist},
        std::pair{GST_TAG_ALBUM, &kept.album}}) {
    if (*text)
      gst_tag_list_add(shortened.get(), GST_TAG_MERGE_APPEND, tag, (*text)->c_str(), nullptr);
  }
  return shortened;
}

void shortenTagsAt(GstPad* pad) {
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, shortenTag, nullptr, nullptr);
}

}  // namespace quorl::gtk
