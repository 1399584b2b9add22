#include "media_engine/congestion_control/packet_frame_info.h"

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"

namespace nbr {
namespace packet_frame_info_test {

const RtpExtensionMap kFrameInfoTestMap = {
    {kRtpExtensionFrameMarking, 4},
    {kRtpExtensionFrameDescriptor, 9},
};

enum class FrameInfoExtension { kNone, kMarking, kDescriptor, kBoth };

NBRNetRtpPacket FrameInfoPacket(FrameInfoExtension which,
                                const NBRVideoFrameDescriptor& value,
                                bool marker) {
  NBRNetRtpPacket packet =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kFrameInfoTestMap);
  packet.SetMarker(marker);
  if (which == FrameInfoExtension::kMarking ||
      which == FrameInfoExtension::kBoth) {
    NBRVideoFrameDescriptor marking = value;
    marking.descriptor_kind = value.descriptor_kind == 4 ? 4 : 0;
    const size_t size = FrameMarkingExtension::ValueSize(marking);
    NBRRtpSpan span = packet.AllocateExtension(kRtpExtensionFrameMarking, size);
    EXPECT_TRUE(FrameMarkingExtension::Write(span.data, span.size, marking));
  }
  if (which == FrameInfoExtension::kDescriptor ||
      which == FrameInfoExtension::kBoth) {
    const size_t size = FrameDescriptorExtension::ValueSize(value, false);
    EXPECT_NE(size, 0u);
    NBRRtpSpan span =
        packet.AllocateExtension(kRtpExtensionFrameDescriptor, size);
    EXPECT_TRUE(
        FrameDescriptorExtension::Write(span.data, span.size, value, false));
  }
  return packet;
}

TEST(PacketFrameInfoTest, WithoutDescriptorIsAWholeFrameOfLayerZero) {
  NBRNetRtpPacket packet = FrameInfoPacket(FrameInfoExtension::kNone,
                                           NBRVideoFrameDescriptor(), false);
  packet.info()->is_key = 1;
  packet.info()->is_sp = 1;
  const PacketFrameInfo info = GetPacketFrameInfo(packet);
  EXPECT_EQ(info.start_of_frame, 1);
  EXPECT_EQ(info.end_of_frame, 1);
  EXPECT_EQ(info.temporal_layer, 0);
  EXPECT_EQ(info.frame_id, 0);
  EXPECT_TRUE(info.key_frame);
  EXPECT_EQ(info.frame_flag, 1);

  const PacketFrameInfo invalid = GetPacketFrameInfo(NBRNetRtpPacket());
  EXPECT_FALSE(invalid.key_frame);
  EXPECT_EQ(invalid.frame_flag, 0);
  EXPECT_EQ(invalid.start_of_frame, 1);
}

TEST(PacketFrameInfoTest, DescriptorTable) {
  struct Case {
    const char* name;
    FrameInfoExtension which;
    bool start;
    bool end;
    uint8_t kind;
    uint8_t tid;
    uint8_t layer;
    int64_t frame_number;
    bool marker;
    PacketFrameInfo expected;
  } cases[] = {
      // Short frame marking: layer 255, frame id 0, end flag from the value.
      {"marking short, independent",
       FrameInfoExtension::kMarking,
       true,
       true,
       4,
       255,
       255,
       0,
       false,
       {1, 1, 255, true, 0, 0}},
      {"marking short, middle packet",
       FrameInfoExtension::kMarking,
       false,
       false,
       0,
       255,
       255,
       0,
       false,
       {0, 0, 255, false, 0, 0}},
      {"marking short, marker ends",
       FrameInfoExtension::kMarking,
       false,
       false,
       0,
       255,
       255,
       0,
       true,
       {0, 1, 255, false, 0, 0}},
      // Long frame marking with a two-frame pattern: frame counter 2X + TID.
      {"marking long, layer 1",
       FrameInfoExtension::kMarking,
       true,
       false,
       0,
       1,
       0,
       7,
       false,
       {1, 0, 1, false, 0, 7}},
      // The descriptor's end flag is the marker bit.
      {"descriptor key, marker",
       FrameInfoExtension::kDescriptor,
       true,
       false,
       5,
       0,
       0,
       300,
       true,
       {1, 1, 0, true, 0, 300}},
      {"descriptor delta start",
       FrameInfoExtension::kDescriptor,
       true,
       true,
       1,
       2,
       1,
       301,
       false,
       {1, 0, 2, false, 0, 301}},
      // A packet after the first of its frame carries no frame id.
      {"descriptor middle",
       FrameInfoExtension::kDescriptor,
       false,
       false,
       0,
       2,
       1,
       301,
       false,
       {0, 0, 2, false, 0, 0}},
      // The descriptor wins over frame marking.
      {"both",
       FrameInfoExtension::kBoth,
       true,
       false,
       1,
       1,
       0,
       302,
       false,
       {1, 0, 1, false, 0, 302}},
  };
  for (const Case& c : cases) {
    NBRVideoFrameDescriptor value;
    value.start_of_frame = c.start;
    value.end_of_frame = c.end;
    value.descriptor_kind = c.kind;
    value.temporal_layer_id = c.tid;
    value.layer_id = c.layer;
    value.frame_number = c.frame_number;
    if (c.which == FrameInfoExtension::kMarking && c.tid != 255)
      value.pattern_size = 1;
    if (c.kind == 1)
      value.kind1_list = {1};
    if (c.kind == 5)
      value.kind5_lists = {{1}};
    NBRNetRtpPacket packet = FrameInfoPacket(c.which, value, c.marker);
    const PacketFrameInfo info = GetPacketFrameInfo(packet);
    EXPECT_EQ(info.start_of_frame, c.expected.start_of_frame) << c.name;
    EXPECT_EQ(info.end_of_frame, c.expected.end_of_frame) << c.name;
    EXPECT_EQ(info.temporal_layer, c.expected.temporal_layer) << c.name;
    EXPECT_EQ(info.key_frame, c.expected.key_frame) << c.name;
    EXPECT_EQ(info.frame_id, c.expected.frame_id) << c.name;
  }
}

TEST(PacketFrameInfoTest, UnparsableDescriptorFallsBackToFrameMarking) {
  NBRVideoFrameDescriptor value;
  value.start_of_frame = true;
  value.end_of_frame = true;
  value.descriptor_kind = 4;
  NBRNetRtpPacket packet =
      FrameInfoPacket(FrameInfoExtension::kMarking, value, false);
  // A first packet of a frame without its frame id does not parse.
  NBRRtpSpan bad = packet.AllocateExtension(kRtpExtensionFrameDescriptor, 1);
  ASSERT_FALSE(bad.empty());
  bad.data[0] = 0x80;
  const PacketFrameInfo info = GetPacketFrameInfo(packet);
  EXPECT_TRUE(info.key_frame);
  EXPECT_EQ(info.temporal_layer, 255);
}

}  // namespace packet_frame_info_test
}  // namespace nbr
