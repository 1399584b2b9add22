#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/fir.h"
#include "media_engine/rtp_rtcp/nack.h"
#include "media_engine/rtp_rtcp/pli.h"
#include "media_engine/rtp_rtcp/remb.h"
#include "media_engine/rtp_rtcp/sender_report.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/rtp_rtcp/rtcp_test_util.h"

namespace nbr {
namespace rtcp_feedback_test {

using rtcp_test::BuildOctets;
using rtcp_test::Datagrams;
using rtcp_test::ParseOctets;

TEST(RtcpFeedbackTest, NackPacking) {
  Nack nack;
  nack.SetSenderSsrc(1);
  nack.SetMediaSsrc(2);
  nack.SetPacketIds({100, 101, 116, 117});
  ASSERT_EQ(2u, nack.packed_items().size());
  EXPECT_EQ(100, nack.packed_items()[0].first_pid);
  EXPECT_EQ(0x8001, nack.packed_items()[0].bitmask);
  EXPECT_EQ(117, nack.packed_items()[1].first_pid);
  EXPECT_EQ(0, nack.packed_items()[1].bitmask);
  Nack parsed;
  ASSERT_TRUE(ParseOctets(BuildOctets(nack), &parsed));
  EXPECT_EQ((std::vector<uint16_t>{100, 101, 116, 117}), parsed.packet_ids());

  // RFC 4585 wrap-around: PID 65535 with BLP bit 0.
  const std::vector<uint8_t> wrap = {0x81, 205, 0, 3, 0,    0,    0, 1,
                                     0,    0,   0, 2, 0xFF, 0xFF, 0, 1};
  ASSERT_TRUE(ParseOctets(wrap, &parsed));
  EXPECT_EQ((std::vector<uint16_t>{65535, 0}), parsed.packet_ids());
}

TEST(RtcpFeedbackTest, LongNackIsSplit) {
  Nack nack;
  std::vector<uint16_t> ids;
  for (int i = 0; i < 400; ++i)
    ids.push_back(static_cast<uint16_t>(i * 17));  // one item each
  nack.SetPacketIds(ids);
  ASSERT_EQ(400u, nack.packed_items().size());
  Datagrams out;
  ASSERT_TRUE(nack.Build(kRtcpMaxDatagramSize, &out, Datagrams::Collect));
  ASSERT_EQ(2u, out.list.size());
  EXPECT_EQ(12u + 359 * 4, out.list[0].size());
  EXPECT_EQ(12u + 41 * 4, out.list[1].size());
  Nack first, second;
  ASSERT_TRUE(ParseOctets(out.list[0], &first));
  ASSERT_TRUE(ParseOctets(out.list[1], &second));
  EXPECT_EQ(359u, first.packet_ids().size());
  EXPECT_EQ(ids[359], second.packet_ids()[0]);
}

TEST(RtcpFeedbackTest, PliExtension) {
  Pli pli;
  pli.SetSenderSsrc(1);
  pli.SetMediaSsrc(2);
  EXPECT_EQ(12u, BuildOctets(pli).size());
  pli.SetHasExtension(true);
  pli.SetExtensionValue(300);
  // Third packet of a compound: its own header carries P and length 4.
  SenderReport a, b;
  CompoundPacket compound;
  compound.Append(&a);
  compound.Append(&b);
  compound.Append(&pli);
  std::vector<uint8_t> octets = BuildOctets(compound);
  ASSERT_EQ(28u + 28u + 20u, octets.size());
  const uint8_t* p = octets.data() + 56;
  EXPECT_EQ(0xA1, p[0]);
  EXPECT_EQ(206, p[1]);
  EXPECT_EQ(4, p[3]);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 1, 0x2C, 0, 0, 0, 8}),
            std::vector<uint8_t>(p + 12, p + 20));
  CommonHeader header;
  ASSERT_TRUE(header.Parse(p, 20));
  EXPECT_EQ(8u, header.payload_size_bytes());
  EXPECT_EQ(8u, header.padding_size());
  Pli parsed;
  ASSERT_TRUE(parsed.Parse(header));
  EXPECT_EQ(300u, parsed.extension_value());

  // Four padding octets: no value.
  const std::vector<uint8_t> four = {0xA1, 206, 0, 3, 0, 0, 0, 1,
                                     0,    0,   0, 2, 0, 0, 1, 4};
  Pli plain;
  ASSERT_TRUE(ParseOctets(four, &plain));
  EXPECT_EQ(0u, plain.extension_value());
}

TEST(RtcpFeedbackTest, FirSizes) {
  test::LogCapture log;
  std::vector<uint8_t> twenty = {0x84, 206, 0, 5};
  twenty.resize(24, 0);
  Fir fir;
  EXPECT_FALSE(ParseOctets(twenty, &fir));
  EXPECT_TRUE(log.Contains("Invalid size for a valid FIR packet."));
  std::vector<uint8_t> twenty_four = {0x84, 206, 0, 6,  0, 0, 0, 1, 0, 0,
                                      0,    0,   0, 0,  0, 9, 7, 0, 0, 0,
                                      0,    0,   0, 10, 8, 0, 0, 0};
  ASSERT_TRUE(ParseOctets(twenty_four, &fir));
  ASSERT_EQ(2u, fir.requests().size());
  EXPECT_EQ(9u, fir.requests()[0].ssrc);
  EXPECT_EQ(8, fir.requests()[1].seq_nr);
  Fir built;
  built.SetSenderSsrc(1);
  built.AddRequestTo(9, 7);
  built.AddRequestTo(10, 8);
  EXPECT_EQ(twenty_four, BuildOctets(built));
}

struct RembCase {
  uint64_t bitrate;
  uint8_t octet13;
  uint8_t octet14;
  uint8_t octet15;
};

TEST(RtcpFeedbackTest, RembExponents) {
  const RembCase cases[] = {
      {1000000, (2 << 2) | 0x03, 0xD0, 0x90},  // 250000 << 2
      {262143, 0x03, 0xFF, 0xFF},
      {0, 0, 0, 0},
      {262144, (1 << 2) | 0x02, 0x00, 0x00},
  };
  for (const RembCase& c : cases) {
    Remb remb;
    remb.SetBitrateBps(c.bitrate);
    ASSERT_TRUE(remb.SetSsrcs({7}));
    std::vector<uint8_t> octets = BuildOctets(remb);
    ASSERT_EQ(24u, octets.size());
    EXPECT_EQ(0x8F, octets[0]);
    EXPECT_EQ('R', octets[12]);
    EXPECT_EQ(1, octets[16]);
    EXPECT_EQ(c.octet13, octets[17]) << c.bitrate;
    EXPECT_EQ(c.octet14, octets[18]) << c.bitrate;
    EXPECT_EQ(c.octet15, octets[19]) << c.bitrate;
    Remb parsed;
    ASSERT_TRUE(ParseOctets(octets, &parsed));
    EXPECT_EQ(c.bitrate, parsed.bitrate_bps());
  }
  test::LogCapture log;
  std::vector<uint8_t> bad = {0x8F, 206, 0, 4,    0,    0,   0,
                              1,    0,   0, 0,    0,    'R', 'E',
                              'M',  'B', 0, 0xFF, 0xFF, 0xFF};
  Remb parsed;
  EXPECT_FALSE(ParseOctets(bad, &parsed));
  EXPECT_TRUE(log.Contains("Invalid remb bitrate value: 262143*2^63"));
  Remb remb;
  EXPECT_TRUE(remb.SetSsrcs(std::vector<uint32_t>(255, 1)));
  EXPECT_FALSE(remb.SetSsrcs(std::vector<uint32_t>(256, 1)));
  EXPECT_EQ(255u, remb.ssrcs().size());
}

}  // namespace rtcp_feedback_test
}  // namespace nbr
