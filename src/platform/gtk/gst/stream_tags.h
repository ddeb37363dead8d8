#pragma once

#include <gst/gst.h>

#include <optional>
#include <string>

#include "lib/track_tags.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

// gst_tag_list_unref is inline with internal linkage, which a member's type in a header may not
// name.
inline void releaseTagList(GstTagList* tags) { gst_mini_object_unref(GST_MINI_OBJECT_CAST(tags)); }
using TagListPtr = Owned<GstTagList, releaseTagList>;

// What a stream's tag messages say of its track, gathered while it is decoded. The lists are
// merged as they come, each tag keeping the values it first came with: the demuxer tells what the
// file holds before the decoders add theirs, and a stream that repeats its tags cannot grow them.
// The pictures are held by reference, never copied, until one is asked for.
class StreamTags {
 public:
  // A message of any type; only tag messages are taken.
  void add(GstMessage* message);
  void add(const GstTagList* tags);

  // The title, artist, album and track number, each as tagText and tagTrackNumber keep it.
  TrackTags tags() const;
  // The bytes of the embedded picture that serves best as a cover: a front cover, else any image,
  // else a preview image; only one within kCoverByteLimit whose bytes are a picture the page can
  // show. Nothing when there is none.
  std::optional<std::string> picture() const;

 private:
  TagListPtr merged_;
};

}  // namespace quorl::gtk
