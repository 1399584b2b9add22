#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace rtcp_packet_test {

// A fixed-size packet of `words` 32-bit words after the header.
class FixedPacket : public RtcpPacket {
 public:
  explicit FixedPacket(size_t words) : words_(words) {}
  size_t BlockLength() const override { return 4 + words_ * 4; }
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override {
    while (*index + BlockLength() > max_length) {
      if (!OnBufferFull(packet, index, context, callback))
        return false;
    }
    CreateHeader(1, 200, HeaderLength(), packet, index);
    for (size_t i = 0; i < words_ * 4; ++i)
      packet[(*index)++] = static_cast<uint8_t>(i);
    return true;
  }

 private:
  size_t words_;
};

void CollectDatagram(void* context, const uint8_t* data, size_t length) {
  static_cast<std::vector<std::vector<uint8_t>>*>(context)->emplace_back(
      data, data + length);
}

struct HeaderCase {
  std::vector<uint8_t> octets;
  bool ok;
  uint8_t type;
  size_t payload;
  size_t padding;
  const char* log;
};

TEST(RtcpCommonHeaderTest, ParseTable) {
  const HeaderCase cases[] = {
      {{0x81}, false, 0, 0, 0, "Too little data (1 byte) remaining"},
      {{0x81, 200, 0}, false, 0, 0, 0, "Too little data (3 bytes) remaining"},
      // Version 3 fails before the length is looked at.
      {{0xC1, 200, 0xFF, 0xFF}, false, 0, 0, 0, "Version must be 2 but was 3"},
      {{0x81, 200, 0, 1}, false, 0, 0, 0, "Buffer too small (4 bytes)"},
      {{0x81, 201, 0, 1, 1, 2, 3, 4}, true, 201, 4, 0, nullptr},
      // P bit, length 1, last octet 4: everything is padding.
      {{0xA0, 200, 0, 1, 0, 0, 0, 4}, true, 200, 0, 4, nullptr},
      {{0xA0, 200, 0, 1, 0, 0, 0, 5},
       false,
       0,
       0,
       0,
       "Too many padding bytes (5) for a packet payload size of 4 bytes."},
      {{0xA0, 200, 0, 1, 0, 0, 0, 0}, false, 0, 0, 0, "0 padding size"},
      {{0xA0, 200, 0, 0}, false, 0, 0, 0, "0 payload size"},
  };
  for (const HeaderCase& c : cases) {
    test::LogCapture log;
    CommonHeader header;
    EXPECT_EQ(c.ok, header.Parse(c.octets.data(), c.octets.size()));
    if (c.ok) {
      EXPECT_EQ(c.type, header.type());
      EXPECT_EQ(c.payload, header.payload_size_bytes());
      EXPECT_EQ(c.padding, header.padding_size());
      EXPECT_EQ(c.octets.data() + c.octets.size(), header.NextPacket());
    } else {
      EXPECT_TRUE(log.Contains(c.log)) << c.log << "\n" << log.All();
    }
  }
}

// RFC 3550 A.8-style compound: an RR followed by an SDES, walked header by
// header.
TEST(RtcpCommonHeaderTest, WalksCompound) {
  const uint8_t compound[] = {0x80, 201,  0,   1, 0x11, 0x22, 0x33,
                              0x44, 0x81, 202, 0, 2,    0x11, 0x22,
                              0x33, 0x44, 1,   1, 'a',  0};
  const uint8_t* p = compound;
  std::vector<uint8_t> types;
  while (p < compound + sizeof(compound)) {
    CommonHeader header;
    ASSERT_TRUE(header.Parse(p, compound + sizeof(compound) - p));
    types.push_back(header.type());
    p = header.NextPacket();
  }
  EXPECT_EQ((std::vector<uint8_t>{201, 202}), types);
}

TEST(RtcpCompoundTest, CutsBetweenPackets) {
  FixedPacket a(150), b(150), c(100);  // 604 + 604 + 404 octets
  CompoundPacket compound;
  compound.Append(&a);
  compound.Append(&b);
  compound.Append(&c);
  EXPECT_EQ(1612u, compound.BlockLength());
  std::vector<std::vector<uint8_t>> datagrams;
  EXPECT_TRUE(
      compound.Build(kRtcpMaxDatagramSize, &datagrams, CollectDatagram));
  ASSERT_EQ(2u, datagrams.size());
  EXPECT_EQ(1208u, datagrams[0].size());
  EXPECT_EQ(404u, datagrams[1].size());
  // Each datagram starts at a packet boundary.
  for (const auto& d : datagrams) {
    CommonHeader header;
    ASSERT_TRUE(header.Parse(d.data(), d.size()));
  }
}

TEST(RtcpCompoundTest, OversizedPacketBuildsNothing) {
  FixedPacket big(400);  // 1604 octets
  std::vector<std::vector<uint8_t>> datagrams;
  EXPECT_FALSE(big.Build(kRtcpMaxDatagramSize, &datagrams, CollectDatagram));
  EXPECT_TRUE(datagrams.empty());
}

TEST(RtcpCompoundTest, EmptyCompoundBuildsNothing) {
  CompoundPacket compound;
  std::vector<std::vector<uint8_t>> datagrams;
  EXPECT_FALSE(
      compound.Build(kRtcpMaxDatagramSize, &datagrams, CollectDatagram));
  EXPECT_EQ(0u, compound.BuildBuffer().size());
}

TEST(RtcpCompoundTest, BuildBufferIsExact) {
  FixedPacket a(3);
  rtc::CopyOnWriteBuffer buffer = a.BuildBuffer();
  ASSERT_EQ(16u, buffer.size());
  EXPECT_EQ(0x81, buffer[0]);
  EXPECT_EQ(200, buffer[1]);
  EXPECT_EQ(3, buffer[3]);
  EXPECT_EQ(3u, a.HeaderLength());
}

}  // namespace rtcp_packet_test
}  // namespace nbr
