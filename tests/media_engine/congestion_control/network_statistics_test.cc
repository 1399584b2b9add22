#include "media_engine/congestion_control/network_statistics.h"

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

ReportBlock NsBlock(uint32_t ssrc, uint32_t ext_seq, uint8_t fraction) {
  ReportBlock block;
  block.SetMediaSsrc(ssrc);
  block.SetExtHighestSeqNum(ext_seq);
  block.SetFractionLost(fraction);
  return block;
}

// Feeds one stream: a first report that only sets the base, then reports
// advancing by `packets` with `fraction` lost, every 500 ms.
class NsStream {
 public:
  explicit NsStream(NetworkStatistics* stats) : stats_(stats) {
    stats_->OnReportBlocks({NsBlock(1, seq_, 0)}, 0, 0, now_);
  }
  void Report(uint32_t packets,
              uint8_t fraction,
              int64_t rtt = 0,
              uint32_t max_loss = 0) {
    seq_ += packets;
    now_ += 500;
    stats_->OnReportBlocks({NsBlock(1, seq_, fraction)}, rtt, max_loss, now_);
  }
  int64_t now() const { return now_; }
  void Advance(int64_t ms) { now_ += ms; }

 private:
  NetworkStatistics* stats_;
  uint32_t seq_ = 1000;
  int64_t now_ = 50000;
};

TEST(NetworkStatisticsTest, LossIsRoundedUpAverageFraction) {
  struct Case {
    uint8_t fraction;
    uint8_t loss;
  } cases[] = {{0, 0},     {1, 10},    {10, 10},   {11, 20},
               {249, 250}, {250, 250}, {251, 250}, {255, 250}};
  for (const Case& c : cases) {
    NetworkStatistics stats;
    NsStream stream(&stats);
    stream.Report(100, c.fraction);
    EXPECT_EQ(stats.Summary().max_loss, c.loss) << int{c.fraction};
  }
}

TEST(NetworkStatisticsTest, SumsCarryOverUntilTwentyPackets) {
  NetworkStatistics stats;
  NsStream stream(&stats);
  stream.Report(19, 255);
  EXPECT_EQ(stats.Summary().max_loss, 0);
  EXPECT_EQ(stats.Summary().smoothed_rtt_ms, 1);  // No sample yet.
  // 19 × 255 + 1 × 0 over 20 packets: ceil(242.25) = 243 -> 250.
  stream.Report(1, 0);
  EXPECT_EQ(stats.Summary().max_loss, 250);
  // The sums were reset: a clean report of 20 gives a 0 sample.
  stream.Report(20, 0);
  EXPECT_EQ(stats.Summary().max_loss, 250);  // Still the window's largest.
}

TEST(NetworkStatisticsTest, SeveralStreamsAreWeightedByTheirAdvance) {
  NetworkStatistics stats;
  stats.OnReportBlocks({NsBlock(1, 100, 0), NsBlock(2, 5000, 0)}, 0, 0, 0);
  // 10 packets at 255 and 90 at 0: ceil(25.5) = 26 -> 30.
  stats.OnReportBlocks({NsBlock(1, 110, 255), NsBlock(2, 5090, 0)}, 0, 0, 10);
  EXPECT_EQ(stats.Summary().max_loss, 30);
}

TEST(NetworkStatisticsTest, HugeAdvanceDoesNotOverflowTheSums) {
  NetworkStatistics stats;
  stats.OnReportBlocks({NsBlock(1, 0, 0)}, 0, 0, 0);
  // 2^31 - 1 packets at fraction 255: the product needs 39 bits.
  stats.OnReportBlocks({NsBlock(1, 0x7fffffffu, 255)}, 0, 0, 10);
  EXPECT_EQ(stats.Summary().max_loss, 250);
  // A second huge report at fraction 1 keeps the sums right as well.
  stats.OnReportBlocks({NsBlock(1, 0xfffffffeu, 1)}, 0, 0, 20);
  stats.OnReportBlocks({NsBlock(1, 0xfffffffeu + 100, 1)}, 0, 0, 30);
  NetworkStatisticsSummary summary = stats.Summary();
  EXPECT_EQ(summary.max_loss, 250);
  // Three samples: (250 × (2^31-1) + 10 × (2^31-1) + 10 × 100) / Σ = 130,
  // h = 65 + 5 = 70.
  EXPECT_EQ(summary.average_loss, 70);
}

TEST(NetworkStatisticsTest, BackwardsSequenceRebasesAndKeepsSampling) {
  NetworkStatistics stats;
  stats.OnReportBlocks({NsBlock(1, 1000, 0), NsBlock(2, 1000, 0)}, 0, 0, 0);
  // Stream 1 restarts at 10; stream 2 in the same report still counts.
  stats.OnReportBlocks({NsBlock(1, 10, 0), NsBlock(2, 1050, 51)}, 0, 0, 500);
  EXPECT_EQ(stats.Summary().max_loss, 60);  // ceil(51) -> 60.
  // Later reports of stream 1 advance from the restarted number.
  stats.OnReportBlocks({NsBlock(1, 110, 255), NsBlock(2, 1050, 0)}, 0, 0, 1000);
  EXPECT_EQ(stats.Summary().max_loss, 250);
}

TEST(NetworkStatisticsTest, AverageLossWaitsForThreeSamples) {
  NetworkStatistics stats;
  NsStream stream(&stats);
  stream.Report(100, 10);
  EXPECT_EQ(stats.Summary().average_loss, 0);
  stream.Report(100, 50);
  EXPECT_EQ(stats.Summary().average_loss, 0);
  stream.Report(200, 90);
  // Σ loss × packets / Σ packets = 24000 / 400 = 60; h = 30 + 45 = 75.
  NetworkStatisticsSummary summary = stats.Summary();
  EXPECT_EQ(summary.average_loss, 80);
  EXPECT_EQ(summary.max_loss, 90);
}

TEST(NetworkStatisticsTest, RttIsHalfNewestHalfWindowMean) {
  NetworkStatistics stats;
  NsStream stream(&stats);
  stream.Report(20, 0, 100);
  EXPECT_EQ(stats.Summary().smoothed_rtt_ms, 100);
  stream.Report(20, 0, 200);
  EXPECT_EQ(stats.Summary().smoothed_rtt_ms, 100 + 75);
  stream.Report(20, 0, 1000000);  // Does not fit 16 bits.
  EXPECT_EQ(stats.Summary().smoothed_rtt_ms, 65535);
}

TEST(NetworkStatisticsTest, IndicatorsNeedThreeSamplesOrAFirstOctet) {
  NetworkStatistics stats;
  NsStream stream(&stats);
  stream.Report(20, 0, 0, 0x00070500);  // First octet 0: hidden.
  NetworkStatisticsSummary summary = stats.Summary();
  EXPECT_EQ(summary.indicator_max1, 0);
  EXPECT_EQ(summary.indicator_max2, 0);
  EXPECT_EQ(summary.indicator_max3, 0);
  stream.Report(20, 0, 0, 0x00010203);
  summary = stats.Summary();
  EXPECT_EQ(summary.indicator_max1, 3);
  EXPECT_EQ(summary.indicator_max2, 5);
  EXPECT_EQ(summary.indicator_max3, 7);
  stream.Report(20, 0, 0, 0xff000000);  // The fourth octet is not read.
  EXPECT_EQ(stats.Summary().indicator_max3, 7);
}

TEST(NetworkStatisticsTest, SamplesLeaveTheWindowAfterTenSeconds) {
  NetworkStatistics stats;
  NsStream stream(&stats);
  stream.Report(100, 250);
  stream.Advance(9499);  // The next sample is 9999 ms later: kept.
  stream.Report(100, 0);
  EXPECT_EQ(stats.Summary().max_loss, 250);
  stream.Advance(500);  // 10000 ms after the first: it is dropped.
  stream.Report(100, 0);
  EXPECT_EQ(stats.Summary().max_loss, 0);
}

TEST(NetworkStatisticsTest, WindowHoldsTenSamples) {
  NetworkStatistics stats;
  NsStream stream(&stats);
  stream.Report(100, 100);
  for (int i = 0; i < 9; ++i)
    stream.Report(100, 0);
  EXPECT_EQ(stats.Summary().max_loss, 100);
  stream.Report(100, 0);
  EXPECT_EQ(stats.Summary().max_loss, 0);
}

TEST(NetworkStatisticsTest, EmptyListChangesNothing) {
  NetworkStatistics stats;
  stats.OnReportBlocks({}, 500, 0xffffff, 0);
  NetworkStatisticsSummary summary = stats.Summary();
  EXPECT_EQ(summary.smoothed_rtt_ms, 1);
  EXPECT_EQ(summary.indicator_max1, 0);
}

}  // namespace
}  // namespace nbr
