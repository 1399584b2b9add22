#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/bye.h"
#include "media_engine/rtp_rtcp/receiver_report.h"
#include "media_engine/rtp_rtcp/sdes.h"
#include "media_engine/rtp_rtcp/sender_report.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/rtp_rtcp/rtcp_test_util.h"

namespace nbr {
namespace rtcp_reports_test {

using rtcp_test::BuildOctets;
using rtcp_test::ParseOctets;

// RFC 3550 section 6.4.1 layout of a sender report with one block.
TEST(RtcpReportsTest, SenderReportWireFormat) {
  SenderReport sr;
  sr.SetSenderSsrc(0x12345678);
  sr.SetNtp(0x0102030405060708ull);
  sr.SetRtpTimestamp(0x11121314);
  sr.SetPacketCount(0x21222324);
  sr.SetOctetCount(0x31323334);
  EXPECT_EQ(28u, sr.BuildBuffer().size());
  ReportBlock rb;
  rb.SetMediaSsrc(0x41424344);
  rb.SetFractionLost(0x55);
  ASSERT_TRUE(rb.SetCumulativeLost(-8388608));
  rb.SetExtHighestSeqNum(0x61626364);
  rb.SetJitter(0x71727374);
  rb.SetLastSr(0x81828384);
  rb.SetDelayLastSr(0x91929394);
  ASSERT_TRUE(sr.AddReportBlock(rb));
  std::vector<uint8_t> octets = BuildOctets(sr);
  const std::vector<uint8_t> expected = {
      0x81, 200,  0x00, 0x0C, 0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x03,
      0x04, 0x05, 0x06, 0x07, 0x08, 0x11, 0x12, 0x13, 0x14, 0x21, 0x22,
      0x23, 0x24, 0x31, 0x32, 0x33, 0x34, 0x41, 0x42, 0x43, 0x44, 0x55,
      0x80, 0x00, 0x00, 0x61, 0x62, 0x63, 0x64, 0x71, 0x72, 0x73, 0x74,
      0x81, 0x82, 0x83, 0x84, 0x91, 0x92, 0x93, 0x94};
  EXPECT_EQ(expected, octets);
  SenderReport parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  EXPECT_EQ(0x0102030405060708ull, parsed.ntp());
  ASSERT_EQ(1u, parsed.report_blocks().size());
  EXPECT_EQ(-8388608, parsed.report_blocks()[0].cumulative_lost_signed());
  EXPECT_EQ(0x91929394u, parsed.report_blocks()[0].delay_since_last_sr());
}

TEST(RtcpReportsTest, ReceiverReportSizes) {
  std::vector<uint8_t> rr = {0x82, 201, 0, 13, 0, 0, 0, 1};
  rr.resize(4 + 52, 0);
  ReceiverReport parsed;
  EXPECT_TRUE(ParseOctets(rr, &parsed));
  EXPECT_EQ(2u, parsed.report_blocks().size());
  // Length field 13 words but only 51 octets of payload in the datagram is
  // caught by the common header; a header announcing 51 octets cannot be
  // built, so check the report's own size rule through the count instead.
  rr[0] = 0x83;  // three blocks in 52 octets
  test::LogCapture log;
  EXPECT_FALSE(ParseOctets(rr, &parsed));
  EXPECT_TRUE(log.Contains("Packet is too small to contain all the data."));
}

TEST(RtcpReportsTest, CumulativeLost) {
  test::LogCapture log;
  std::vector<uint8_t> block(24, 0);
  block[5] = 0xFF;
  block[6] = 0xFF;
  block[7] = 0xFE;
  ReportBlock rb;
  ASSERT_TRUE(rb.Parse(block.data(), block.size()));
  EXPECT_EQ(-2, rb.cumulative_lost_signed());
  EXPECT_EQ(0u, rb.cumulative_lost());
  EXPECT_TRUE(log.Contains("Ignoring negative value of cumulative_lost"));
  EXPECT_FALSE(rb.SetCumulativeLost(8388608));
  EXPECT_TRUE(log.Contains("Cumulative lost is too big"));
  EXPECT_EQ(-2, rb.cumulative_lost_signed());
  EXPECT_FALSE(rb.Parse(block.data(), 23));
  EXPECT_TRUE(log.Contains("Report Block should be 24 bytes long"));
}

TEST(RtcpReportsTest, ReportBlockLimits) {
  test::LogCapture log;
  ReceiverReport rr;
  for (int i = 0; i < 31; ++i)
    ASSERT_TRUE(rr.AddReportBlock(ReportBlock()));
  EXPECT_FALSE(rr.AddReportBlock(ReportBlock()));
  EXPECT_TRUE(log.Contains("Max report blocks reached."));
  EXPECT_TRUE(rr.SetReportBlocks(std::vector<ReportBlock>(31)));
  EXPECT_FALSE(rr.SetReportBlocks(std::vector<ReportBlock>(32)));
  EXPECT_TRUE(log.Contains("Too many report blocks (32) for receiver report."));
  SenderReport sr;
  EXPECT_FALSE(sr.SetReportBlocks(std::vector<ReportBlock>(32)));
  EXPECT_TRUE(log.Contains("Too many report blocks (32) for sender report."));
}

TEST(RtcpReportsTest, SdesChunks) {
  Sdes sdes;
  ASSERT_TRUE(sdes.AddCName(1, "abc"));
  EXPECT_EQ(4u + 12u, sdes.BlockLength());
  ASSERT_TRUE(sdes.AddCName(2, "ab"));
  EXPECT_EQ(4u + 24u, sdes.BlockLength());
  std::vector<uint8_t> octets = BuildOctets(sdes);
  ASSERT_EQ(28u, octets.size());
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 2, 1, 2, 'a', 'b', 0, 0, 0, 0}),
            std::vector<uint8_t>(octets.begin() + 16, octets.end()));
  Sdes parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  ASSERT_EQ(2u, parsed.chunks().size());
  EXPECT_EQ("abc", parsed.chunks()[0].cname);
  EXPECT_EQ(sdes.BlockLength(), parsed.BlockLength());
  EXPECT_FALSE(sdes.AddCName(3, std::string(256, 'x')));
}

TEST(RtcpReportsTest, SdesWithoutCnameIsDropped) {
  test::LogCapture log;
  // Chunk 1: NOTE only; chunk 2: CNAME "x".
  const std::vector<uint8_t> octets = {0x82, 202, 0, 4, 0, 0, 0, 7, 7,   1,
                                       'n',  0,   0, 0, 0, 9, 1, 1, 'x', 0};
  Sdes parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  ASSERT_EQ(1u, parsed.chunks().size());
  EXPECT_EQ(9u, parsed.chunks()[0].ssrc);
  EXPECT_TRUE(log.Contains("CNAME not found for ssrc 7"));
}

struct ByeCase {
  std::vector<uint8_t> octets;
  bool ok;
  std::string reason;
};

TEST(RtcpReportsTest, ByeTable) {
  const ByeCase cases[] = {
      {{0x81, 203, 0, 1, 0, 0, 0, 5}, true, ""},
      {{0x81, 203, 0, 2, 0, 0, 0, 5, 4, 'a', 'b', 'c'}, false, ""},
      {{0x81, 203, 0, 2, 0, 0, 0, 5, 3, 'a', 'b', 'c'}, true, "abc"},
      {{0x82, 203, 0, 1, 0, 0, 0, 5}, false, ""},
  };
  for (const ByeCase& c : cases) {
    test::LogCapture log;
    Bye bye;
    EXPECT_EQ(c.ok, ParseOctets(c.octets, &bye));
    if (c.ok) {
      EXPECT_EQ(c.reason, bye.reason());
      EXPECT_EQ(5u, bye.sender_ssrc());
    }
  }
  test::LogCapture log;
  Bye bad;
  EXPECT_FALSE(ParseOctets(cases[1].octets, &bad));
  EXPECT_TRUE(log.Contains("Invalid reason length: 4"));

  Bye bye;
  EXPECT_TRUE(bye.SetCsrcs(std::vector<uint32_t>(30, 1)));
  EXPECT_FALSE(bye.SetCsrcs(std::vector<uint32_t>(31, 1)));
  bye.SetSenderSsrc(5);
  bye.SetReason("bye!");
  std::vector<uint8_t> octets = BuildOctets(bye);
  EXPECT_EQ(4u + 4u * 31 + 8u, octets.size());
  Bye parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  EXPECT_EQ("bye!", parsed.reason());
  EXPECT_EQ(30u, parsed.csrcs().size());
}

}  // namespace rtcp_reports_test
}  // namespace nbr
