#include "base/media/nbr_locked_metrics.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

class MetricsManualClock : public NbrClock {
 public:
  explicit MetricsManualClock(int64_t* now_ms) : now_ms_(now_ms) {}
  int64_t NowNs() override { return *now_ms_ * 1000000; }

 private:
  int64_t* now_ms_;
};

TEST(NbrCounterTest, ClampedDeltas) {
  NbrCounter counter(2000, 0, 0);
  counter.Set(100);
  EXPECT_EQ(100, counter.TakeDelta());
  counter.Set(50);
  EXPECT_EQ(0, counter.TakeDelta());
  counter.Set(5000);
  EXPECT_EQ(2000, counter.TakeDelta());
  counter.Add(7);
  EXPECT_EQ(7, counter.TakeDelta());
  counter.Reset();
  counter.Add(3);
  EXPECT_EQ(3, counter.TakeDelta());
}

TEST(NbrHistogramTest, BucketsRingAndPercentiles) {
  int64_t now_ms = 1000;
  NbrHistogram histogram(1000, 200, 5);
  histogram.SetClock(new MetricsManualClock(&now_ms));
  histogram.SetClock(nullptr);  // Ignored.
  EXPECT_EQ(201u, histogram.bucket_count());
  EXPECT_EQ(0, histogram.Percentile(10000, 0.5f));
  histogram.Add(12);
  EXPECT_EQ(10, histogram.Percentile(10000, 0.0f));
  EXPECT_EQ(10, histogram.Percentile(10000, 1.0f));
  histogram.Add(5000);  // Lands in the last bucket.
  EXPECT_EQ(1000, histogram.Percentile(10000, 1.0f));
  // The window drops samples older than now - window.
  now_ms = 5000;
  EXPECT_EQ(0, histogram.Percentile(1000, 0.5f));
}

TEST(NbrHistogramTest, PercentileRoundsTheRankToNearest) {
  int64_t now_ms = 0;
  NbrHistogram histogram(1000, 200, 5);
  histogram.SetClock(new MetricsManualClock(&now_ms));
  for (int value : {0, 5, 10, 15})  // One sample in each of buckets 0 to 3.
    histogram.Add(value);
  // The rank is n * fraction rounded half up (at least 1); the answer is the
  // lower edge of the bucket where the running count reaches it.
  struct Case {
    float fraction;
    int expected;
  } cases[] = {
      {0.1f, 0},    // 0.4 -> rank 0, raised to 1.
      {0.37f, 0},   // 1.48 -> 1.
      {0.375f, 5},  // 1.5 -> 2: halves round up.
      {0.4f, 5},    // 1.6 -> 2.
      {0.6f, 5},    // 2.4 -> 2.
      {0.65f, 10},  // 2.6 -> 3.
      {0.9f, 15},   // 3.6 -> 4.
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, histogram.Percentile(100000, c.fraction))
        << c.fraction;
  }
}

TEST(NbrHistogramTest, RingDropsTheOldestSample) {
  int64_t now_ms = 0;
  NbrHistogram histogram(1000, 200, 5);
  histogram.SetClock(new MetricsManualClock(&now_ms));
  histogram.Add(900);  // The first sample, bucket 180.
  for (int i = 0; i < 200; ++i)
    histogram.Add(0);
  // 200 samples remain, all in bucket 0: the 900 is gone.
  EXPECT_EQ(0, histogram.Percentile(100000, 1.0f));
}

TEST(NbrMovingAverageTest, KeepsTheLastN) {
  NbrMovingAverage average(3);
  EXPECT_EQ(0, average.AverageRoundedDown());
  EXPECT_DOUBLE_EQ(0, average.AverageExact());
  for (int v : {1, 2, 3, 4})
    average.Add(v);
  EXPECT_EQ(3u, average.Size());
  EXPECT_EQ(9, average.sum());
  EXPECT_EQ(3, average.AverageRoundedDown());
  average.Add(6);  // 3, 4, 6
  EXPECT_EQ(4, average.AverageRoundedDown());
  EXPECT_EQ(4, average.AverageRounded());
  EXPECT_NEAR(13.0 / 3, average.AverageExact(), 1e-9);
  average.Reset();
  EXPECT_EQ(0u, average.Size());
  average.Add(5);
  EXPECT_EQ(5, average.AverageRoundedDown());
}

}  // namespace
}  // namespace nbr
