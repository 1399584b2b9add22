#include "media_engine/congestion_control/delay_trend_estimator.h"

#include "gtest/gtest.h"

namespace nbr {
namespace delay_trend_estimator_test {

TEST(DelayTrendEstimatorTest, FewerThanTwoDeltasIsNormal) {
  DelayTrendEstimator detector(20, 0.9, 4.0, DelayThresholdConfig());
  detector.Update(1000, 10, 0);
  EXPECT_EQ(detector.State(), kDelayNormal);
}

TEST(DelayTrendEstimatorTest, OveruseNeedsASecondQualifyingUpdate) {
  DelayTrendEstimator detector(20, 0.9, 4.0, DelayThresholdConfig());
  int64_t now = 0;
  // The queue grows by 5 ms every 10 ms; the first fitted trend appears at
  // the 20th point and already lies above the threshold.
  for (int i = 0; i < 20; ++i) {
    now += 15;
    detector.Update(15, 10, now);
    EXPECT_NE(detector.State(), kDelayOverusing) << i;
  }
  EXPECT_GT(detector.previous_trend(), 0.0);
  now += 15;
  detector.Update(15, 10, now);
  EXPECT_EQ(detector.State(), kDelayOverusing);
}

TEST(DelayTrendEstimatorTest, FallingDelayIsUnderuse) {
  DelayTrendEstimator detector(20, 0.9, 4.0, DelayThresholdConfig());
  int64_t now = 0;
  for (int i = 0; i < 25; ++i) {
    now += 5;
    detector.Update(5, 10, now);
  }
  EXPECT_EQ(detector.State(), kDelayUnderusing);
}

TEST(DelayTrendEstimatorTest, ThresholdConfigAndOverride) {
  DelayThresholdConfig config;
  config.min_threshold = 8;
  DelayTrendEstimator detector(20, 0.9, 4.0, config);
  EXPECT_EQ(detector.min_threshold(), 8);
  EXPECT_EQ(detector.max_threshold(), 600);
  detector.SetMinThreshold(30.0);
  EXPECT_EQ(detector.min_threshold(), 30.0);
  detector.RestoreMinThreshold();
  EXPECT_EQ(detector.min_threshold(), 8);
  EXPECT_EQ(detector.threshold(), 12.5);
}

TEST(DelayTrendEstimatorTest, ThresholdStaysInsideItsClamp) {
  DelayTrendEstimator detector(20, 0.9, 4.0, DelayThresholdConfig());
  int64_t now = 0;
  // A flat delay curve pulls the threshold down to the minimum.
  for (int i = 0; i < 200; ++i) {
    now += 100;
    detector.Update(100, 100, now);
    EXPECT_GE(detector.threshold(), 6.0);
    EXPECT_LE(detector.threshold(), 600.0);
  }
  EXPECT_EQ(detector.threshold(), 6.0);
}

}  // namespace delay_trend_estimator_test
}  // namespace nbr
