#include "media_engine/rtp_rtcp/media_unit_rtp_packet_size.h"

#include <gtest/gtest.h>

namespace nbr {
namespace media_unit_rtp_packet_size_test {

TEST(MediaUnitRtpPacketSizeTest, CountsHeaderPayloadAndPadding) {
  EXPECT_EQ(0u, MediaUnitRtpPacketSize(NBRNetRtpPacket()));

  NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
  ASSERT_TRUE(packet.valid());
  // One block: the recorded payload size does not count.
  packet.info()->payload_size = 99;
  EXPECT_EQ(12u, MediaUnitRtpPacketSize(packet));
  packet.info()->payload_size = 0;

  ASSERT_NE(nullptr, packet.AllocatePayload(20));
  EXPECT_EQ(32u, MediaUnitRtpPacketSize(packet));
  ASSERT_TRUE(packet.SetPadding(5));
  EXPECT_EQ(37u, MediaUnitRtpPacketSize(packet));
  EXPECT_EQ(packet.size(), MediaUnitRtpPacketSize(packet));
}

TEST(MediaUnitRtpPacketSizeTest, ParsedPacketsMatchTheirWireSize) {
  const RtpExtensionMap map = {{kRtpExtensionAudioLevel, 1}};
  struct Case {
    const char* name;
    std::vector<uint8_t> octets;
  } cases[] = {
      {"header only", {0x80, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2}},
      {"payload", {0x80, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 9, 9, 9}},
      {"extension and payload", {0x90, 96,   0, 1, 0,    0,    0, 1, 0, 0, 0, 2,
                                 0xBE, 0xDE, 0, 1, 0x10, 0x85, 0, 0, 7, 7}},
      {"padding", {0xA0, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 5, 5, 0, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NBRNetRtpPacket packet = NBRNetRtpPacket::CreateWithDefaultCapacity(map);
    ASSERT_TRUE(packet.Parse(c.octets.data(), c.octets.size()));
    EXPECT_EQ(c.octets.size(), MediaUnitRtpPacketSize(packet));
  }
}

}  // namespace media_unit_rtp_packet_size_test
}  // namespace nbr
