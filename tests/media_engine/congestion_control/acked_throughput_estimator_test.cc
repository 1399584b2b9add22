#include "media_engine/congestion_control/acked_throughput_estimator.h"

#include <cmath>

#include "gtest/gtest.h"

namespace nbr {
namespace acked_throughput_estimator_test {

TEST(ThroughputWindowEstimatorTest, FirstEstimateAfterHalfASecond) {
  ThroughputWindowEstimator window;
  for (int64_t t = 0; t < 500; t += 10) {
    window.Update(t, 1000);
    EXPECT_FALSE(window.Bitrate());
  }
  window.Update(500, 1000);
  ASSERT_TRUE(window.Bitrate());
  // 50 packets of 1000 octets over 500 ms.
  EXPECT_EQ(*window.Bitrate(), 800000u);
  EXPECT_FALSE(window.PeekRate());
}

TEST(ThroughputWindowEstimatorTest, EqualSampleShrinksVariance) {
  ThroughputWindowEstimator window;
  int64_t t = 0;
  for (; t <= 500; t += 10)
    window.Update(t, 1000);
  const float variance = window.variance();
  for (; t <= 650; t += 10)
    window.Update(t, 1000);
  EXPECT_NEAR(window.estimate_kbps(), 800.0f, 0.01f);
  EXPECT_LT(window.variance(), variance);
}

TEST(ThroughputWindowEstimatorTest, GapDropsPartialWindow) {
  ThroughputWindowEstimator window;
  window.Update(0, 1000);
  window.Update(100, 1000);
  ASSERT_TRUE(window.PeekRate());
  window.Update(700, 500);
  // 700 ms elapsed: the window restarts with the 200 ms leftover.
  EXPECT_EQ(*window.PeekRate(), 500u * 8000 / 200);
}

// Windows without octets (acknowledged packets of size 0) before and after
// the first measurement: the estimate never becomes 0/0.
TEST(ThroughputWindowEstimatorTest, EmptyWindowsKeepTheEstimateFinite) {
  ThroughputWindowEstimator window;
  int64_t t = 0;
  for (; t <= 1600; t += 10)
    window.Update(t, 0);
  EXPECT_FALSE(window.Bitrate());
  // The first window with octets gives the first estimate.
  for (; t <= 2600; t += 10)
    window.Update(t, 1000);
  ASSERT_TRUE(window.Bitrate());
  EXPECT_TRUE(std::isfinite(window.estimate_kbps()));
  EXPECT_GT(*window.Bitrate(), 0u);
  // A long silence decays the estimate towards 0; then traffic returns.
  for (int64_t end = t + 600000; t <= end; t += 10)
    window.Update(t, 0);
  ASSERT_TRUE(window.Bitrate());
  EXPECT_TRUE(std::isfinite(window.estimate_kbps()));
  EXPECT_TRUE(std::isfinite(window.variance()));
  for (int64_t end = t + 3000; t <= end; t += 10)
    window.Update(t, 1000);
  EXPECT_TRUE(std::isfinite(window.estimate_kbps()));
  EXPECT_TRUE(std::isfinite(window.variance()));
  EXPECT_GT(*window.Bitrate(), 0u);
}

TEST(ThroughputWindowEstimatorTest, HugeWindowsSaturateInsteadOfWrapping) {
  ThroughputWindowEstimator window;
  int64_t t = 0;
  for (; t <= 500; t += 10)
    window.Update(t, 0x7fffffff);
  ASSERT_TRUE(window.Bitrate());
  // 2^31 - 1 octets in 500 ms is beyond 32 bits of bps.
  EXPECT_EQ(*window.Bitrate(), 4294967295u);
}

TEST(AckedThroughputEstimatorTest, AlrEndRaisesVarianceOnce) {
  AckedThroughputEstimator estimator;
  std::vector<SentPacketRecord> records;
  for (int64_t t = 0; t <= 500; t += 10) {
    SentPacketRecord r(t + 50, t, static_cast<uint16_t>(t), 1000, PacingInfo(),
                       0, 0, 0);
    records.push_back(r);
  }
  // A record without a send time is skipped.
  records.push_back(SentPacketRecord(600, 1));
  estimator.IncomingPacketFeedback(records);
  ASSERT_TRUE(estimator.Bitrate());
  const float before = estimator.window().variance();
  estimator.SetAlrEndedTime(1000);
  estimator.IncomingPacketFeedback(
      {SentPacketRecord(1100, 900, 1, 10, PacingInfo(), 0, 0, 0)});
  EXPECT_EQ(estimator.window().variance(), before);
  estimator.IncomingPacketFeedback(
      {SentPacketRecord(1100, 1001, 2, 10, PacingInfo(), 0, 0, 0)});
  EXPECT_EQ(estimator.window().variance(), before + 200.0f);
}

}  // namespace acked_throughput_estimator_test
}  // namespace nbr
