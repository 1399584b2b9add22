#include <string.h>

#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_net_rtp_packet_test {

const RtpExtensionMap kRtpTestMap = {
    {kRtpExtensionAudioLevel, 5},
    {kRtpExtensionTransportSequenceNumber, 6},
    {kRtpExtensionMid, 20},
    {kRtpExtensionVideoTiming, 7},
    {kRtpExtensionAbsoluteSendTime, 3},
    {kRtpExtensionStreamEventSessionId, 8},
    {kRtpExtensionFrameMarking, 0},  // present but not negotiated
};

std::vector<uint8_t> RtpTestHeaderOctets(const NBRNetRtpPacket& packet) {
  const NBRCpuMemory* header = packet.header_memory();
  return std::vector<uint8_t>(header->data(), header->data() + header->size());
}

TEST(NBRNetRtpPacketTest, FreshPacket) {
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
  ASSERT_TRUE(packet.valid());
  std::vector<uint8_t> expected(12, 0);
  expected[0] = 0x80;
  EXPECT_EQ(expected, packet.Serialize());
  EXPECT_EQ(255, packet.info()->payload_type);
  packet.SetMarker(true);
  packet.SetPayloadType(96);
  EXPECT_EQ(0xE0, packet.Serialize()[1]);
  EXPECT_TRUE(packet.Marker());
  EXPECT_EQ(96, packet.PayloadType());
}

TEST(NBRNetRtpPacketTest, InvalidPacketDoesNothing) {
  NBRNetRtpPacket packet;
  packet.SetSequenceNumber(5);
  EXPECT_EQ(nullptr, packet.AllocatePayload(10));
  EXPECT_FALSE(packet.SetPadding(3));
  EXPECT_TRUE(packet.AllocateExtension(kRtpExtensionAudioLevel, 1).empty());
  EXPECT_EQ(0u, packet.size());
  EXPECT_FALSE(packet.Parse(nullptr, 0));
}

// RFC 8285 section 4.2 and 4.3 element forms.
TEST(NBRNetRtpPacketTest, OneByteExtensions) {
  NBRNetRtpPacket packet =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
  NBRRtpSpan level = packet.AllocateExtension(kRtpExtensionAudioLevel, 3);
  ASSERT_EQ(3u, level.size);
  memset(level.data, 0xAA, 3);
  std::vector<uint8_t> header = RtpTestHeaderOctets(packet);
  ASSERT_EQ(20u, header.size());
  EXPECT_EQ(0x90, header[0]);
  EXPECT_EQ(
      (std::vector<uint8_t>{0xBE, 0xDE, 0x00, 0x01, 0x52, 0xAA, 0xAA, 0xAA}),
      std::vector<uint8_t>(header.begin() + 12, header.end()));
  NBRRtpSpan seq =
      packet.AllocateExtension(kRtpExtensionTransportSequenceNumber, 1);
  ASSERT_EQ(1u, seq.size);
  seq.data[0] = 0x77;
  header = RtpTestHeaderOctets(packet);
  ASSERT_EQ(24u, header.size());
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x02, 0x52, 0xAA, 0xAA, 0xAA, 0x60,
                                  0x77, 0x00, 0x00}),
            std::vector<uint8_t>(header.begin() + 14, header.end()));
  // Same type and length: same span; another length: refused.
  EXPECT_EQ(level.data,
            packet.AllocateExtension(kRtpExtensionAudioLevel, 3).data);
  EXPECT_TRUE(packet.AllocateExtension(kRtpExtensionAudioLevel, 2).empty());
  // Not negotiated (id 0) or not in the map.
  EXPECT_TRUE(packet.AllocateExtension(kRtpExtensionFrameMarking, 1).empty());
  EXPECT_TRUE(packet.AllocateExtension(kRtpExtensionPlayoutDelay, 3).empty());
  EXPECT_TRUE(packet.AllocateExtension(kRtpExtensionAudioLevel, 0).empty());
}

TEST(NBRNetRtpPacketTest, ConvertsToTwoByteForm) {
  NBRNetRtpPacket packet =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
  NBRRtpSpan a = packet.AllocateExtension(kRtpExtensionAudioLevel, 3);
  memcpy(a.data, "\x01\x02\x03", 3);
  NBRRtpSpan b = packet.AllocateExtension(kRtpExtensionMid, 2);  // id 20
  ASSERT_EQ(2u, b.size);
  memcpy(b.data, "\x0A\x0B", 2);
  std::vector<uint8_t> header = RtpTestHeaderOctets(packet);
  EXPECT_EQ((std::vector<uint8_t>{0x10, 0x00, 0x00, 0x03, 5, 3, 1, 2, 3, 20, 2,
                                  0x0A, 0x0B, 0, 0, 0}),
            std::vector<uint8_t>(header.begin() + 12, header.end()));
  // The earlier span moved; reading goes through the entries.
  NBRRtpSpan read = packet.GetExtension(kRtpExtensionAudioLevel);
  ASSERT_EQ(3u, read.size);
  EXPECT_EQ(1, read.data[0]);
  // Parsing the result gives the same values.
  std::vector<uint8_t> wire = packet.Serialize();
  NBRNetRtpPacket parsed =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
  ASSERT_TRUE(parsed.Parse(wire.data(), wire.size()));
  EXPECT_EQ(0x0B, parsed.GetExtension(kRtpExtensionMid).data[1]);
}

TEST(NBRNetRtpPacketTest, ExtensionAfterPayloadRefused) {
  test::LogCapture log;
  NBRNetRtpPacket packet =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
  ASSERT_NE(nullptr, packet.AllocatePayload(0));
  EXPECT_FALSE(packet.AllocateExtension(kRtpExtensionAudioLevel, 1).empty());
  ASSERT_NE(nullptr, packet.AllocatePayload(100));
  EXPECT_TRUE(packet.AllocateExtension(kRtpExtensionTransportSequenceNumber, 2)
                  .empty());
  EXPECT_TRUE(
      log.Contains("Can't add new extension id 6 after payload was set."));
}

TEST(NBRNetRtpPacketTest, PayloadShrinksButNeverGrows) {
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
  EXPECT_NE(nullptr, packet.SetPayloadSize(100));
  EXPECT_NE(nullptr, packet.SetPayloadSize(50));
  EXPECT_EQ(nullptr, packet.SetPayloadSize(80));
  EXPECT_EQ(62u, packet.size());
}

struct RtpPaddingCase {
  size_t padding;
  bool ok;
  size_t size;
};

TEST(NBRNetRtpPacketTest, PaddingTable) {
  const RtpPaddingCase cases[] = {
      {0, true, 12 + 10},    {1, true, 12 + 10 + 1}, {255, true, 12 + 10 + 255},
      {256, false, 12 + 10}, {1429, false, 12 + 10},
  };
  for (const RtpPaddingCase& c : cases) {
    NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
    memset(packet.AllocatePayload(10), 1, 10);
    EXPECT_EQ(c.ok, packet.SetPadding(c.padding)) << c.padding;
    EXPECT_EQ(c.size, packet.size());
    std::vector<uint8_t> wire = packet.Serialize();
    EXPECT_EQ(c.ok && c.padding > 0, (wire[0] & 0x20) != 0);
    if (c.ok && c.padding > 0) {
      EXPECT_EQ(c.padding, wire.back());
    }
  }
  // Clearing the padding leaves an empty block and clears the P bit.
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
  packet.AllocatePayload(4);
  ASSERT_TRUE(packet.SetPadding(8));
  ASSERT_TRUE(packet.SetPadding(0));
  EXPECT_EQ(0, packet.Serialize()[0] & 0x20);
  ASSERT_NE(nullptr, packet.padding_memory());
  EXPECT_EQ(0u, packet.padding_memory()->size());
  // An existing padding block cannot grow.
  EXPECT_FALSE(packet.SetPadding(9));
}

TEST(NBRNetRtpPacketTest, CsrcLimit) {
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
  std::vector<uint32_t> sixteen(16, 7);
  EXPECT_FALSE(packet.SetCsrcs(sixteen));
  std::vector<uint32_t> two = {0x11223344, 0x55667788};
  ASSERT_TRUE(packet.SetCsrcs(two));
  EXPECT_EQ(two, packet.Csrcs());
  EXPECT_EQ(20u, packet.headers_size());
  EXPECT_EQ(0x82, packet.Serialize()[0]);
}

// A datagram with CSRCs, a one-byte extension block, payload and padding.
std::vector<uint8_t> RtpTestDatagram() {
  return {0xB1, 0xE0, 0x12, 0x34, 0, 0, 0x10, 0, 0xDE, 0xAD, 0xBE, 0xEF,  //
          0x01, 0x02, 0x03, 0x04,  // CSRC
          0xBE, 0xDE, 0x00, 0x02,  //
          0x51, 0x80, 0x01,        // id 5, 2 octets
          0x00,                    // padding octet
          0x61, 0x00, 0x2A,        // id 6, 2 octets
          0x00,                    //
          0xCA, 0xFE, 0xBA, 0xBE,  // payload
          0x00, 0x00, 0x03};
}

TEST(NBRNetRtpPacketTest, ParseAndReserialize) {
  std::vector<uint8_t> datagram = RtpTestDatagram();
  NBRNetRtpPacket packet =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
  ASSERT_TRUE(packet.Parse(datagram.data(), datagram.size()));
  EXPECT_TRUE(packet.Marker());
  EXPECT_EQ(0x60, packet.PayloadType());
  EXPECT_EQ(0x1234, packet.SequenceNumber());
  EXPECT_EQ(0x1000u, packet.Timestamp());
  EXPECT_EQ(0xDEADBEEFu, packet.Ssrc());
  EXPECT_EQ(4u, packet.payload_size());
  EXPECT_EQ(3u, packet.padding_size());
  EXPECT_EQ(28u, packet.headers_size());
  EXPECT_EQ(datagram, packet.Serialize());
  RtpHeaderRecord header;
  packet.GetHeader(&header);
  EXPECT_EQ(1u, header.num_csrcs);
  EXPECT_EQ(0x01020304u, header.csrcs[0]);
  EXPECT_TRUE(header.has_transport_sequence_number);
  EXPECT_EQ(0x2A, header.transport_sequence_number);
  // Audio level with a 2-octet value is the wrong length: not set.
  EXPECT_FALSE(header.has_audio_level);
  EXPECT_EQ(3u, header.padding_length);
  EXPECT_EQ(28u, header.header_length);
}

struct RtpParseCase {
  const char* name;
  std::vector<uint8_t> datagram;
  bool ok;
};

TEST(NBRNetRtpPacketTest, ParseTable) {
  std::vector<uint8_t> two_byte = {0x90, 96, 0, 1, 0,    0,    0,
                                   1,    0,  0, 0, 1,    0x10, 0x00,
                                   0,    1,  6, 2, 0xAB, 0xCD};
  std::vector<uint8_t> bad_profile = two_byte;
  bad_profile[13] = 0x01;
  std::vector<uint8_t> zero_padding = {0xA0, 96, 0, 1, 0, 0, 0, 1,
                                       0,    0,  0, 1, 9, 9, 0};
  std::vector<uint8_t> too_much_padding = {0xA0, 96, 0, 1, 0, 0, 0, 1,
                                           0,    0,  0, 1, 9, 9, 20};
  std::vector<uint8_t> short_csrc = {0x82, 96, 0, 1, 0, 0, 0, 1,
                                     0,    0,  0, 1, 1, 2, 3, 4};
  std::vector<uint8_t> version1 = {0x40, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<uint8_t> ext_past_end = {
      0x90, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xBE, 0xDE, 0, 2, 0x51, 0, 0};
  std::vector<uint8_t> eleven(11, 0x80);
  const RtpParseCase cases[] = {
      {"two-byte profile", two_byte, true},
      {"profile 0x1001", bad_profile, false},
      {"zero padding length", zero_padding, false},
      {"padding past header", too_much_padding, false},
      {"csrc past end", short_csrc, false},
      {"version 1", version1, false},
      {"extension block past end", ext_past_end, false},
      {"11 octets", eleven, false},
  };
  for (const RtpParseCase& c : cases) {
    NBRNetRtpPacket packet =
        NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
    EXPECT_EQ(c.ok, packet.Parse(c.datagram.data(), c.datagram.size()))
        << c.name;
  }
}

TEST(NBRNetRtpPacketTest, ParseStopsAtId15) {
  std::vector<uint8_t> datagram = {
      0x90, 96, 0, 1,    0,    0,    0,    1,    0,    0, 0, 1,   0xBE,
      0xDE, 0,  2, 0x60, 0x11, 0xF0, 0x00, 0x50, 0x7F, 0, 0, 0xAA};
  NBRNetRtpPacket packet =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
  ASSERT_TRUE(packet.Parse(datagram.data(), datagram.size()));
  EXPECT_EQ(1u, packet.info()->extension_entries.size());
  EXPECT_TRUE(packet.GetExtension(kRtpExtensionAudioLevel).empty());
  EXPECT_EQ(0x11,
            packet.GetExtension(kRtpExtensionTransportSequenceNumber).data[0]);
  EXPECT_EQ(1u, packet.payload_size());
}

TEST(NBRNetRtpPacketTest, LargeDatagramParses) {
  // Larger than the default packet size: the payload block follows the
  // datagram size.
  std::vector<uint8_t> datagram(3000, 0x5A);
  datagram[0] = 0x80;
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
  ASSERT_TRUE(packet.Parse(datagram.data(), datagram.size()));
  EXPECT_EQ(datagram, packet.Serialize());
}

TEST(NBRNetRtpPacketTest, CloneIsCopyOnWrite) {
  NBRNetRtpPacket packet =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
  packet.SetSequenceNumber(10);
  memset(packet.AllocatePayload(20), 0x11, 20);
  NBRNetRtpPacket clone = NBRNetRtpPacket::Create();
  clone.CopyFrom(packet);
  EXPECT_EQ(packet.header_memory(), clone.header_memory());
  EXPECT_EQ(packet.payload_memory(), clone.payload_memory());
  clone.SetSequenceNumber(11);
  clone.mutable_payload_memory()->mutable_data()[0] = 0x22;
  EXPECT_NE(packet.header_memory(), clone.header_memory());
  EXPECT_EQ(10, packet.SequenceNumber());
  EXPECT_EQ(10, packet.Serialize()[3]);
  EXPECT_EQ(0x11, packet.Serialize()[12]);
  EXPECT_EQ(11, clone.Serialize()[3]);
  EXPECT_EQ(0x22, clone.Serialize()[12]);
  NBRNetRtpPacket invalid;
  clone.CopyFrom(invalid);
  EXPECT_FALSE(clone.valid());
}

TEST(NBRNetRtpPacketTest, RtxRoundTrip) {
  NBRNetRtpPacket packet =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
  packet.SetPayloadType(100);
  packet.SetSequenceNumber(4321);
  packet.SetSsrc(0x1111);
  packet.SetTimestamp(9000);
  NBRRtpSpan seq =
      packet.AllocateExtension(kRtpExtensionTransportSequenceNumber, 2);
  TransportSequenceNumberExtension::Write(seq.data, seq.size, 77);
  memcpy(packet.AllocatePayload(5), "hello", 5);
  std::vector<uint8_t> original = packet.Serialize();

  packet.EncapsulateRtx(17, 0x2222, 101);
  EXPECT_EQ(2u, packet.info()->packet_type);
  std::vector<uint8_t> rtx_wire = packet.Serialize();
  EXPECT_EQ(original.size() + 2, rtx_wire.size());

  NBRNetRtpPacket received =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
  ASSERT_TRUE(received.Parse(rtx_wire.data(), rtx_wire.size()));
  EXPECT_EQ(17, received.SequenceNumber());
  EXPECT_EQ(0x2222u, received.Ssrc());
  ASSERT_TRUE(received.RestoreFromRtx(0x1111, 100));
  EXPECT_EQ(6u, received.info()->packet_type);
  EXPECT_EQ(original, received.Serialize());
}

TEST(NBRNetRtpPacketTest, RedRoundTrip) {
  NBRNetRtpPacket packet =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
  packet.SetPayloadType(96);
  packet.AllocateExtension(kRtpExtensionAudioLevel, 1).data[0] = 0x85;
  memcpy(packet.AllocatePayload(3), "abc", 3);
  std::vector<uint8_t> original = packet.Serialize();
  packet.InsertRedHeader(120);
  std::vector<uint8_t> red = packet.Serialize();
  ASSERT_EQ(original.size() + 1, red.size());
  EXPECT_EQ(120, red[1] & 0x7F);
  NBRNetRtpPacket received =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
  ASSERT_TRUE(received.Parse(red.data(), red.size()));
  ASSERT_TRUE(received.StripRedHeader());
  EXPECT_EQ(original, received.Serialize());
}

TEST(NBRNetRtpPacketTest, PacketizationFinishTime) {
  NBRNetRtpPacket packet =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kRtpTestMap);
  packet.info()->capture_time_ms = 1000;
  packet.SetPacketizationFinishTime(1300);
  VideoSendTiming timing;
  NBRRtpSpan span = packet.GetExtension(kRtpExtensionVideoTiming);
  ASSERT_TRUE(VideoTimingExtension::Parse(span.data, span.size, &timing));
  EXPECT_EQ(300, timing.packetization_finish_delta_ms);
  packet.SetPacketizationFinishTime(900);  // saturates at 0
  ASSERT_TRUE(VideoTimingExtension::Parse(span.data, span.size, &timing));
  EXPECT_EQ(0, timing.packetization_finish_delta_ms);
  packet.SetStreamEventSessionId(0x4242);
  EXPECT_EQ(0x4242, packet.buffer()->route_tag());
  uint16_t id = 0;
  span = packet.GetExtension(kRtpExtensionStreamEventSessionId);
  ASSERT_TRUE(StreamEventSessionIdExtension::Parse(span.data, span.size, &id));
  EXPECT_EQ(0x4242, id);
}

TEST(NBRNetRtpPacketTest, SharedPayloadMemory) {
  auto block = std::make_shared<NBRCpuMemory>(100);
  block->append(reinterpret_cast<const uint8_t*>("0123456789"), 10);
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
  ASSERT_TRUE(packet.SetPayloadMemory(block, 2, 5));
  std::vector<uint8_t> wire = packet.Serialize();
  EXPECT_EQ("23456", std::string(wire.begin() + 12, wire.end()));
  EXPECT_FALSE(packet.SetPayloadMemory(block, 8, 5));  // past the used octets
}

}  // namespace nbr_net_rtp_packet_test
}  // namespace nbr
