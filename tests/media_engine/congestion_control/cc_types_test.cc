#include "media_engine/congestion_control/cc_types.h"

#include <cmath>

#include "base/media/nbr_rate_to_string.h"
#include "gtest/gtest.h"

namespace nbr {
namespace cc_types_test {

TEST(CcTypesTest, SubtractionWithInfinities) {
  EXPECT_EQ(CcSub(kCcPlusInfinity, 5), kCcPlusInfinity);
  EXPECT_EQ(CcSub(5, kCcMinusInfinity), kCcPlusInfinity);
  EXPECT_EQ(CcSub(kCcMinusInfinity, kCcPlusInfinity), kCcMinusInfinity);
  EXPECT_EQ(CcSub(kCcMinusInfinity, 5), kCcMinusInfinity);
  EXPECT_EQ(CcSub(5, kCcPlusInfinity), kCcMinusInfinity);
  EXPECT_EQ(CcSub(7, 5), 2);
}

TEST(CcTypesTest, MillisecondRoundingAwayFromZero) {
  struct Case {
    int64_t us;
    int64_t ms;
  } cases[] = {{1499, 1}, {1500, 2}, {-1500, -2}, {-1499, -1}, {0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(CcUsToMs(c.us), c.ms) << c.us;
  EXPECT_EQ(CcUsToMs(kCcPlusInfinity), kCcPlusInfinity);
  EXPECT_EQ(CcMsToUs(3), 3000);
}

TEST(CcTypesTest, ScalingSaturatesAndRounds) {
  EXPECT_EQ(CcOctetsAtRate(300000, 33333), 1250);
  EXPECT_EQ(CcScale(kCcPlusInfinity, 0.5), kCcPlusInfinity);
  EXPECT_EQ(CcScale(int64_t{1} << 62, 4.0), kCcPlusInfinity);
  EXPECT_EQ(CcScale(-(int64_t{1} << 62), 4.0), kCcMinusInfinity);
  EXPECT_EQ(CcScale(3, 0.5, true), 2);
  EXPECT_EQ(CcScale(3, 0.5, false), 1);
  EXPECT_EQ(CcScale(-3, 0.5, true), -2);
  EXPECT_EQ(CcFromDouble(std::nan("")), 0);
  EXPECT_EQ(CcTruncateToInt32(1e12), 2147483647);
  EXPECT_EQ(CcTruncateToInt32(-1e12), -2147483647 - 1);
}

TEST(CcTypesTest, FeedbackReportViews) {
  FeedbackReport report;
  PacketDeliveryResult received;
  received.receive_time = 1000;
  PacketDeliveryResult lost;
  PacketDeliveryResult odd;
  odd.receive_time = kCcMinusInfinity;
  report.packet_results = {received, lost, odd};
  EXPECT_EQ(report.ReceivedPackets().size(), 1u);
  EXPECT_EQ(report.LostPackets().size(), 1u);
  EXPECT_EQ(report.AllPackets().size(), 3u);
}

TEST(CcTypesTest, DefaultsOfRecords) {
  CcUpdate update;
  EXPECT_FALSE(update.pacing);
  EXPECT_FALSE(update.gain);
  EXPECT_TRUE(update.probe_clusters.empty());
  EXPECT_EQ(update.target.at_time, kCcPlusInfinity);
  EXPECT_EQ(update.target.target_bitrate_bps, 0);
  EXPECT_EQ(update.target.rate_factor, 1.0f);

  PacingInfo a(3, 5, 1000);
  PacingInfo b(3, 5, 1000);
  b.pacer_value_a = 7;
  b.pacer_flag = false;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.probe_bitrate_bps, -1);
  b.probe_cluster_min_octets = 999;
  EXPECT_NE(a, b);

  SentPacketRecord walk(-1, 17);
  EXPECT_EQ(walk.send_time_ms, -1);
  EXPECT_EQ(walk.unwrapped_sequence_number, -1);
  EXPECT_EQ(walk.stamp_sequence_number, 0);

  CcStatisticsReport stats;
  stats.statistics = CcStatistics();
  stats.Reset();
  EXPECT_FALSE(stats.statistics);
  EXPECT_FALSE(stats.reserved_section);
}

TEST(CcTypesTest, RateToString) {
  EXPECT_EQ(RateToString(150000), "150 kbps");
  EXPECT_EQ(RateToString(150001), "150001 bps");
  EXPECT_EQ(RateToString(0), "0 bps");
  EXPECT_EQ(RateToString(kCcPlusInfinity), "inf bps");
  EXPECT_EQ(RateToString(kCcMinusInfinity), "inf bps");
}

}  // namespace cc_types_test
}  // namespace nbr
