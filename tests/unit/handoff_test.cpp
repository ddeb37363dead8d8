/*
 * Tests the handing over of a next track while the current one still plays. A track is armed,
 * handed out once by hand, and then either reported by started or taken back. Output imitates the
 * pad probe at the sound output, since the outcome of taking back depends on whether the new
 * stream has already passed there.
 */
#include "platform/gtk/engine/handoff.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorl::gtk {
namespace {

// What reaches the sound output, as its probe sees it.
class Output {
 public:
  // GStreamer must be initialised before events and buffers are made; calling it again for a later
  // test does no harm.
  Output() { gst_init(nullptr, nullptr); }
  Handoff::Passing streamStart(Handoff& handoff, guint group) {
    GstEvent* event = gst_event_new_stream_start("stream");
    // The group id is what sets one track's stream apart from the next, so the tests give each new
    // stream another number.
    gst_event_set_group_id(event, group);
    GstPadProbeInfo info{};
    info.type = GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM;
    info.data = event;
    const auto passing = handoff.pass(&info);
    // Released through info and not through the local pointer, because pass can put another event
    // in its place, and then that one is ours to release.
    gst_event_unref(GST_PAD_PROBE_INFO_EVENT(&info));
    return passing;
  }
  Handoff::Passing buffer(Handoff& handoff) {
    GstBuffer* buffer = gst_buffer_new();
    GstPadProbeInfo info{};
    info.type = GST_PAD_PROBE_TYPE_BUFFER;
    info.data = buffer;
    const auto passing = handoff.pass(&info);
    gst_buffer_unref(buffer);
    return passing;
  }
};

const Handoff::Armed kNext{7, "file:///next.wav"};

TEST(Handoff, TheArmedTrackIsHandedOverAndStartsUnderItsSerial) {
  Handoff handoff;
  handoff.arm(kNext);
  EXPECT_FALSE(handoff.handingOver());
  // hand gives the address out a single time, and started likewise gives the serial once and then
  // nothing.
  EXPECT_EQ(handoff.hand(), kNext.uri);
  EXPECT_TRUE(handoff.handingOver());
  // Armed again while handed over: what was handed over stands.
  handoff.arm(Handoff::Armed{8, "file:///other.wav"});
  EXPECT_EQ(handoff.hand(), std::nullopt);
  EXPECT_EQ(handoff.started(), 7);
  EXPECT_FALSE(handoff.handingOver());
  EXPECT_EQ(handoff.started(), std::nullopt);
}

TEST(Handoff, OneTakenBackEndsTheTrackWhereItWouldHaveStarted) {
  Output output;
  Handoff handoff;
  EXPECT_EQ(output.streamStart(handoff, 1), Handoff::Passing::Keep);
  handoff.arm(kNext);
  ASSERT_EQ(handoff.hand(), kNext.uri);
  EXPECT_EQ(output.buffer(handoff), Handoff::Passing::Keep) << "the loaded track's last samples";
  EXPECT_TRUE(handoff.takeBack());
  // Taking back does not finish the handover: it stays open until the old track's end is reported
  // below.
  EXPECT_TRUE(handoff.handingOver());
  // The first unwanted stream becomes the end of the track; whatever follows it is dropped, even a
  // further stream.
  EXPECT_EQ(output.streamStart(handoff, 2), Handoff::Passing::EndHere);
  EXPECT_EQ(output.buffer(handoff), Handoff::Passing::Drop);
  EXPECT_EQ(output.streamStart(handoff, 3), Handoff::Passing::Drop);
  EXPECT_TRUE(handoff.end());
  EXPECT_FALSE(handoff.handingOver());
}

TEST(Handoff, OneTakenBackTooLateStillStarts) {
  Output output;
  Handoff handoff;
  output.streamStart(handoff, 1);
  handoff.arm(kNext);
  ASSERT_EQ(handoff.hand(), kNext.uri);
  // Its stream reached the sound output before the page said otherwise.
  EXPECT_EQ(output.streamStart(handoff, 2), Handoff::Passing::Keep);
  EXPECT_TRUE(handoff.takeBack());
  EXPECT_EQ(handoff.started(), 7);
  EXPECT_EQ(output.buffer(handoff), Handoff::Passing::Keep);
}

TEST(Handoff, WhatIsOnlyArmedIsDroppedAndATrackThatEndsHandedNothingOver) {
  Handoff handoff;
  handoff.arm(kNext);
  // The answer is false, yet the armed track is cleared too, so hand has nothing left to give.
  EXPECT_FALSE(handoff.takeBack()) << "nothing was handed over";
  EXPECT_EQ(handoff.hand(), std::nullopt);
  handoff.arm(kNext);
  handoff.arm(std::nullopt);
  EXPECT_EQ(handoff.hand(), std::nullopt);
  handoff.arm(kNext);
  ASSERT_EQ(handoff.hand(), kNext.uri);
  EXPECT_FALSE(handoff.end()) << "handed over and not taken back";
  EXPECT_FALSE(handoff.handingOver());
}

}  // namespace
}  // namespace quorl::gtk
