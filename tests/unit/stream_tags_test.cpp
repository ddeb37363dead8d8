// Tag lists as a stream's elements send them, built by hand: how they merge, which of their texts
// survive, and which embedded picture is taken as the cover.
#include "platform/gtk/gst/stream_tags.h"

#include <gst/tag/tag.h>

#include <string>

#include <gtest/gtest.h>

#include "lib/cover_art.h"
#include "platform/gtk/gst/gstreamer.h"

namespace quorl::gtk {
namespace {

// Only the opening bytes are those of a real PNG, the rest is filler. The tests therefore hold
// only while a picture is told by its first bytes and not decoded.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "png body";
// The escape \xE0 ends at the j, which is no hex digit; filler starting with a letter from a to f
// would be read as part of it.
const std::string kJpeg = "\xFF\xD8\xFF\xE0jpeg body";

using SamplePtr = Owned<GstSample, gst_sample_unref>;

// A picture as demuxers hand it over: its bytes, with the picture's kind in the sample's info.
SamplePtr picture(const std::string& bytes, GstTagImageType type) {
  // The buffer gets a copy of the bytes, so the sample outlives the string it was made from.
  GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
  // The sample takes over this structure, which is why it is not freed here, but only adds a
  // reference to the buffer, which is why that one is released below.
  GstStructure* info =
      gst_structure_new("GstTagImageInfo", "image-type", GST_TYPE_TAG_IMAGE_TYPE, type, nullptr);
  SamplePtr sample(gst_sample_new(buffer, nullptr, nullptr, info));
  gst_buffer_unref(buffer);
  return sample;
}

TagListPtr tagList() { return TagListPtr(gst_tag_list_new_empty()); }

// Appending lets several pictures stand under the same tag in one list, in the order they were
// added. The list keeps its own reference, so the caller's sample stays valid.
void addPicture(GstTagList* tags, const char* tag, const SamplePtr& sample) {
  gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, tag, sample.get(), nullptr);
}

// GStreamer has to be initialised before lists and samples are made. A failed assertion in SetUp
// keeps the test's body from running.
class StreamTagsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gstreamerReady()); }
};

// The title comes from the first list, with its line break trimmed, and the decoder's later title
// is ignored. The album, missing until then, is filled in from the second list. Adding the first
// list again changes nothing.
TEST_F(StreamTagsTest, EachTagKeepsTheValueItFirstCameWith) {
  StreamTags stream;
  EXPECT_EQ(stream.tags(), TrackTags{});
  EXPECT_EQ(stream.picture(), std::nullopt);

  const auto container = tagList();
  gst_tag_list_add(container.get(), GST_TAG_MERGE_APPEND, GST_TAG_TITLE, "So What\n",
                   GST_TAG_ARTIST, "Miles Davis", GST_TAG_TRACK_NUMBER, 1u, nullptr);
  stream.add(container.get());
  const auto decoder = tagList();
  gst_tag_list_add(decoder.get(), GST_TAG_MERGE_APPEND, GST_TAG_TITLE, "a later title",
                   GST_TAG_ALBUM, "Kind of Blue", nullptr);
  stream.add(decoder.get());
  stream.add(container.get());

  EXPECT_EQ(stream.tags(), (TrackTags{"So What", "Miles Davis", "Kind of Blue", 1}));
}

// A title of control characters alone counts as no title, a long artist is cut to kTagTextLimit
// instead of being dropped, and track number 0 means no number.
TEST_F(StreamTagsTest, TextsAndNumbersThatCannotBeShownAreLeftOut) {
  StreamTags stream;
  const auto tags = tagList();
  gst_tag_list_add(tags.get(), GST_TAG_MERGE_APPEND, GST_TAG_TITLE, "\x01\x02", GST_TAG_ARTIST,
                   std::string(100000, 'a').c_str(), GST_TAG_TRACK_NUMBER, 0u, nullptr);
  stream.add(tags.get());
  const auto found = stream.tags();
  EXPECT_EQ(found.title, std::nullopt);
  EXPECT_EQ(found.artist, std::string(kTagTextLimit, 'a'));
  EXPECT_EQ(found.trackNumber, std::nullopt);
}

TEST_F(StreamTagsTest, TheFrontCoverIsTakenBeforeOtherPicturesAndPreviewsLast) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, SamplePtr>> pictures;
    std::optional<std::string> taken;
  };
  // Starts as a JPEG and is one byte over the limit, so its size is the only thing that can rule
  // it out.
  std::string huge = kJpeg;
  huge.resize(kCoverByteLimit + 1);
  std::vector<Case> cases;
  // Takes the picture expected to win before the pictures themselves, whose order here is their
  // order in the tag list.
  const auto add = [&](const char* name, std::optional<std::string> taken, auto... pictures) {
    cases.push_back({name, {}, std::move(taken)});
    (cases.back().pictures.emplace_back(std::move(pictures)), ...);
  };
  using std::pair;
  // The back cover stands first in the list, so taking the first image would give kPng.
  add("the front cover after the back", kJpeg,
      pair{GST_TAG_IMAGE, picture(kPng, GST_TAG_IMAGE_TYPE_BACK_COVER)},
      pair{GST_TAG_IMAGE, picture(kJpeg, GST_TAG_IMAGE_TYPE_FRONT_COVER)});
  // The preview is listed first and still loses to an image of another kind.
  add("any image without a front cover", kPng,
      pair{GST_TAG_PREVIEW_IMAGE, picture(kJpeg, GST_TAG_IMAGE_TYPE_NONE)},
      pair{GST_TAG_IMAGE, picture(kPng, GST_TAG_IMAGE_TYPE_ARTIST)});
  add("a preview alone", kJpeg,
      pair{GST_TAG_PREVIEW_IMAGE, picture(kJpeg, GST_TAG_IMAGE_TYPE_NONE)});
  add("a front cover past the limit gives way", kPng,
      pair{GST_TAG_IMAGE, picture(huge, GST_TAG_IMAGE_TYPE_FRONT_COVER)},
      pair{GST_TAG_IMAGE, picture(kPng, GST_TAG_IMAGE_TYPE_BACK_COVER)});
  add("only a picture past the limit", std::nullopt,
      pair{GST_TAG_IMAGE, picture(huge, GST_TAG_IMAGE_TYPE_FRONT_COVER)});
  // The front cover kind does not help when the opening bytes are not recognised: nothing is
  // taken.
  add("bytes that are no picture the page shows", std::nullopt,
      pair{GST_TAG_IMAGE, picture("<svg/>", GST_TAG_IMAGE_TYPE_FRONT_COVER)});
  for (const auto& c : cases) {
    // All in one list, as a demuxer sends the pictures of a file.
    const auto tags = tagList();
    for (const auto& [tag, sample] : c.pictures) addPicture(tags.get(), tag, sample);
    StreamTags stream;
    stream.add(tags.get());
    EXPECT_EQ(stream.picture(), c.taken) << c.name;
  }
}

TEST_F(StreamTagsTest, OnlyTagMessagesAreTaken) {
  StreamTags stream;
  const auto tags = tagList();
  gst_tag_list_add(tags.get(), GST_TAG_MERGE_APPEND, GST_TAG_TITLE, "Freddie Freeloader", nullptr);
  // An end-of-stream message carries no tag list, so adding it must leave the stream as empty as
  // before.
  const GstMessagePtr eos(gst_message_new_eos(nullptr));
  stream.add(eos.get());
  EXPECT_EQ(stream.tags().title, std::nullopt);
  // The message takes ownership of the list it is given, so it gets a copy and tags keeps its own.
  const GstMessagePtr message(gst_message_new_tag(nullptr, gst_tag_list_copy(tags.get())));
  stream.add(message.get());
  EXPECT_EQ(stream.tags().title, "Freddie Freeloader");
}

}  // namespace
}  // namespace quorl::gtk
