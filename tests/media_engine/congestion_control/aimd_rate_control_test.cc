#include "media_engine/congestion_control/aimd_rate_control.h"

#include "gtest/gtest.h"

namespace nbr {
namespace aimd_rate_control_test {

RateControlSignal Signal(DelayState state, std::optional<CcRate> throughput) {
  RateControlSignal signal;
  signal.state = state;
  signal.throughput = throughput;
  return signal;
}

TEST(AimdRateControlTest, UninitialisedIgnoresNormalAndUnderuse) {
  AimdRateController aimd;
  EXPECT_EQ(aimd.Update(Signal(kDelayNormal, std::nullopt), 0), 30000000);
  EXPECT_EQ(aimd.Update(Signal(kDelayUnderusing, std::nullopt), 10), 30000000);
  EXPECT_EQ(aimd.state(), kRcHold);
  EXPECT_FALSE(aimd.ValidEstimate());
}

TEST(AimdRateControlTest, ThroughputInitialisesAfterFiveSecondsStrictly) {
  AimdRateController aimd;
  aimd.Update(Signal(kDelayNormal, 500000), 1000000);
  aimd.Update(Signal(kDelayNormal, 500000), 6000000);
  EXPECT_FALSE(aimd.ValidEstimate());
  aimd.Update(Signal(kDelayNormal, 500000), 6000001);
  EXPECT_TRUE(aimd.ValidEstimate());
  EXPECT_GE(aimd.LatestEstimate(), 500000);
}

TEST(AimdRateControlTest, LowRateIncreaseFactor) {
  struct Case {
    float factor;
    CcRate expected;
  } cases[] = {{1.2f, 360000}, {1.05f, 324000}};
  for (const Case& c : cases) {
    AimdRateController aimd;
    aimd.SetLowRateIncreaseFactor(c.factor);
    aimd.SetStartBitrate(300000);
    // Hold -> increase at 1 s (a step of the 1000 bps minimum), then one
    // second of increase.
    EXPECT_EQ(aimd.Update(Signal(kDelayNormal, std::nullopt), 1000000), 301000);
    EXPECT_NEAR(aimd.Update(Signal(kDelayNormal, std::nullopt), 2000000),
                301000 * (c.expected / 300000.0), 2)
        << c.factor;
  }
}

TEST(AimdRateControlTest, IncreaseIsCappedByTwiceThroughput) {
  AimdRateController aimd;
  aimd.SetStartBitrate(200000);
  aimd.Update(Signal(kDelayNormal, 50000), 1000000);
  EXPECT_EQ(aimd.Update(Signal(kDelayNormal, 50000), 2000000), 200000);
  AimdRateController low;
  low.SetMinBitrate(10000);
  low.SetStartBitrate(100000);
  low.Update(Signal(kDelayNormal, 100000), 1000000);
  // 2 x 40000 + 10000 = 90000 lies below the current 101000, so the
  // increase is cut back to the current bitrate.
  EXPECT_EQ(low.Update(Signal(kDelayNormal, 40000), 3000000), 101000);
}

TEST(AimdRateControlTest, DecreaseToBetaOfThroughputNeverRaises) {
  AimdRateController aimd;
  aimd.SetStartBitrate(1000000);
  EXPECT_EQ(aimd.Update(Signal(kDelayOverusing, 500000), 1000000), 425000);
  EXPECT_EQ(aimd.state(), kRcHold);
  EXPECT_TRUE(aimd.link_capacity().HasEstimate());
  AimdRateController high;
  high.SetStartBitrate(1000000);
  EXPECT_EQ(high.Update(Signal(kDelayOverusing, 2000000), 1000000), 1000000);
}

TEST(AimdRateControlTest, TimeToReduceFurther) {
  AimdRateController aimd;
  aimd.SetStartBitrate(1000000);
  aimd.Update(Signal(kDelayOverusing, 800000), 1000000);  // 680000
  aimd.SetRtt(50000);
  EXPECT_FALSE(aimd.TimeToReduceFurther(1040000, 400000));
  EXPECT_TRUE(aimd.TimeToReduceFurther(1040000, 300000));
  EXPECT_TRUE(aimd.TimeToReduceFurther(1050000, 400000));
  EXPECT_TRUE(aimd.TimeToReduceFurther(kCcPlusInfinity, 400000));
}

TEST(AimdRateControlTest, CapacityVarianceStaysInItsBounds) {
  LinkCapacityTracker tracker;
  tracker.OnOveruseDetected(1000000);
  EXPECT_EQ(tracker.Estimate(), 1000000);
  EXPECT_EQ(tracker.variance(), LinkCapacityTracker::kMinVariance);
  for (CcRate sample : {5000000, 100000, 9000000, 50000}) {
    tracker.OnOveruseDetected(sample);
    EXPECT_GE(tracker.variance(), LinkCapacityTracker::kMinVariance);
    EXPECT_LE(tracker.variance(), 2.5);
  }
  tracker.Reset();
  tracker.OnOveruseDetected(300000);
  EXPECT_EQ(tracker.Estimate(), 300000);
}

TEST(AimdRateControlTest, FeedbackIntervalAndExpectedPeriod) {
  AimdRateController aimd;
  aimd.SetStartBitrate(200000);
  EXPECT_EQ(aimd.FeedbackInterval(), 200000);
  aimd.SetMinBitrate(1000);
  aimd.SetStartBitrate(10000);
  EXPECT_EQ(aimd.FeedbackInterval(), 1000000);
  EXPECT_EQ(aimd.ExpectedBandwidthPeriod(), 3000000);
  EXPECT_GE(aimd.NearMaxIncreaseRate(), 4000.0);
}

}  // namespace aimd_rate_control_test
}  // namespace nbr
