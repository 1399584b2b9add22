#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/extended_reports.h"
#include "media_engine/rtp_rtcp/rtcp_ntp_time.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/rtp_rtcp/rtcp_test_util.h"

namespace nbr {
namespace extended_reports_test {

using rtcp_test::BuildOctets;
using rtcp_test::ParseOctets;

std::vector<uint8_t> XrPacket(const std::vector<uint8_t>& blocks) {
  std::vector<uint8_t> octets = {0x80, 207, 0, 0, 0, 0, 0, 0x2A};
  for (uint8_t octet : blocks)
    octets.push_back(octet);
  octets[3] = static_cast<uint8_t>(octets.size() / 4 - 1);
  return octets;
}

TEST(ExtendedReportsTest, BuildAndParse) {
  ExtendedReports xr;
  xr.SetSenderSsrc(42);
  Rrtr rrtr;
  rrtr.SetNtp(0x1122334455667788ull);
  xr.SetRrtr(rrtr);
  EXPECT_TRUE(xr.AddDlrrItem(DlrrItem(1, 2, 3)));
  EXPECT_TRUE(xr.AddDlrrItem(DlrrItem(4, 5, 6)));
  TargetBitrate target;
  target.AddTargetBitrate(1, 2, 3000);
  target.AddTargetBitrate(0, 0, 100);
  target.AddTargetBitrate(0, 1, 200);
  xr.SetTargetBitrate(target);
  EXPECT_EQ(64u, xr.BlockLength());
  std::vector<uint8_t> octets = BuildOctets(xr);
  ASSERT_EQ(64u, octets.size());
  // Target bitrate item (spatial 1, temporal 2, 3000 kbps): 12 00 0B B8.
  EXPECT_EQ((std::vector<uint8_t>{0x2A, 0, 0, 3, 0x12, 0x00, 0x0B, 0xB8}),
            std::vector<uint8_t>(octets.begin() + 48, octets.begin() + 56));
  ExtendedReports parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  ASSERT_TRUE(parsed.rrtr());
  EXPECT_EQ(0x1122334455667788ull, parsed.rrtr()->ntp());
  ASSERT_EQ(2u, parsed.dlrr().sub_blocks().size());
  EXPECT_EQ(6u, parsed.dlrr().sub_blocks()[1].delay_since_last_rr);
  ASSERT_TRUE(parsed.target_bitrate());
  EXPECT_EQ(
      3000u,
      parsed.target_bitrate()->GetTargetBitrates()[0].target_bitrate_kbps);

  StreamBitrate streams;
  streams.AddItem(7, 300, 500);
  xr.SetStreamBitrate(streams);
  EXPECT_EQ(76u, BuildOctets(xr).size());
}

TEST(ExtendedReportsTest, BlockErrors) {
  test::LogCapture log;
  ExtendedReports xr;
  ASSERT_TRUE(ParseOctets(XrPacket({}), &xr));
  EXPECT_FALSE(xr.rrtr());

  // RRTR of length 3, then a valid DLRR that is still read.
  std::vector<uint8_t> blocks = {4, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 5, 0, 0, 3, 0, 0,
                                 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
  ASSERT_TRUE(ParseOctets(XrPacket(blocks), &xr));
  EXPECT_TRUE(log.Contains("Incorrect rrtr block size 3 Should be 2"));
  EXPECT_EQ(1u, xr.dlrr().sub_blocks().size());

  // Two DLRR blocks: the second is skipped.
  std::vector<uint8_t> two = {5, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3,
                              5, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9};
  ASSERT_TRUE(ParseOctets(XrPacket(two), &xr));
  EXPECT_TRUE(
      log.Contains("Two Dlrr blocks found in same Extended Report packet"));
  EXPECT_EQ(1u, xr.dlrr().sub_blocks()[0].ssrc);

  std::vector<uint8_t> dlrr4(4 + 16, 0);
  dlrr4[0] = 5;
  dlrr4[3] = 4;
  ASSERT_TRUE(ParseOctets(XrPacket(dlrr4), &xr));
  EXPECT_TRUE(log.Contains("Invalid size for dlrr block."));
  EXPECT_TRUE(xr.dlrr().empty());

  std::vector<uint8_t> too_big = {4, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(ParseOctets(XrPacket(too_big), &xr));
  EXPECT_TRUE(
      log.Contains("Report block in extended report packet is too big."));

  std::vector<uint8_t> type43 = {43, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 2};
  ASSERT_TRUE(ParseOctets(XrPacket(type43), &xr));
  EXPECT_TRUE(log.Contains("Unknown extended report block type 43"));

  ExtendedReports limit;
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(limit.AddDlrrItem(DlrrItem()));
  EXPECT_FALSE(limit.AddDlrrItem(DlrrItem()));
}

struct CompactCase {
  uint32_t interval;
  int64_t ms;
};

TEST(RtcpNtpTimeTest, CompactIntervals) {
  const CompactCase cases[] = {
      {65536, 1000},           {32768, 500},     {33, 1}, {32, 1}, {0, 1},
      {0x80000000u, 32768000}, {0x80000001u, 1},
  };
  for (const CompactCase& c : cases)
    EXPECT_EQ(c.ms, CompactNtpIntervalToMs(c.interval)) << c.interval;
}

TEST(RtcpNtpTimeTest, MonotonicToNtp) {
  // NTP microseconds 1,500,000: one second and half a second of fraction.
  uint64_t ntp = MonotonicUsToNtpWithOffset(500000, 1000);
  EXPECT_EQ(1u, ntp >> 32);
  EXPECT_EQ(2147483648u, ntp & 0xFFFFFFFFu);
  // The offset is fixed once.
  EXPECT_EQ(NtpOffsetMs(), NtpOffsetMs());
  EXPECT_EQ(MonotonicUsToNtp(123456789), MonotonicUsToNtp(123456789));
  EXPECT_EQ(0x567890ABu, CompactNtp(0x1234567890ABCDEFull));
}

}  // namespace extended_reports_test
}  // namespace nbr
