#include "base/media/nbr_metrics.h"

#include <atomic>
#include <thread>

#include "gtest/gtest.h"

namespace nbr {
namespace {

template <typename Base>
class Fake : public Base {
 public:
  using Base::Base;
  int64_t NowMs() override { return now_ms; }
  int64_t now_ms = 0;
};

TEST(NbrRateStatisticsTest, SlidingWindow) {
  NbrRateStatistics stats(100, 10);
  for (int64_t t = 0; t <= 900; t += 100)
    stats.UpdateAt(1000, t);
  EXPECT_DOUBLE_EQ(10000, stats.RateAt(1000, 1000));
  // The oldest bucket counts half.
  EXPECT_DOUBLE_EQ(9500, stats.RateAt(1000, 1050));
  EXPECT_EQ(10000u, stats.Total());
  EXPECT_DOUBLE_EQ(10000.0 * 1000 / 1000, stats.AverageRateAt(1000));
  // After a long silence everything has left the window.
  EXPECT_DOUBLE_EQ(0, stats.RateAt(1000, 5000));
  stats.UpdateAt(500, 5000);
  EXPECT_DOUBLE_EQ(500, stats.RateAt(1000, 5950));

  NbrRateStatistics young(100, 10);
  young.UpdateAt(1000, 0);
  EXPECT_DOUBLE_EQ(0, young.RateAt(1000, 50));
  young.Reset();
  EXPECT_EQ(0u, young.Total());
  EXPECT_DOUBLE_EQ(0, young.RateAt(1000, 500));
}

TEST(NbrRateLimiterTest, EnforcesTheMaximum) {
  auto stats = std::make_unique<Fake<NbrRateStatistics>>(100, 10);
  auto* clock = stats.get();
  NbrRateLimiter limiter(1000, std::move(stats));
  limiter.SetMaxRate(1000000);
  // 995,000 bps over the last second.
  for (int i = 0; i < 10; ++i) {
    clock->now_ms = i * 100;
    ASSERT_TRUE(limiter.TryUseRate(i == 0 ? 12437 : 12438, false));
  }
  clock->now_ms = 1000;
  EXPECT_FALSE(limiter.TryUseRate(1000, true));
  EXPECT_TRUE(limiter.TryUseRate(1000, false));
  EXPECT_TRUE(limiter.SetWindowSize(500));
  EXPECT_TRUE(limiter.TryUseRate(1000000, true));  // No rate after a reset.
}

TEST(NbrExtremeMetricsTest, TakeSemantics) {
  NbrMaxMetric max;
  max.Update(5);
  max.Update(3);
  EXPECT_EQ(5, max.TakeMax());
  EXPECT_EQ(5, max.TakeMax());
  max.Update(2);
  EXPECT_EQ(2, max.TakeMax());

  NbrMinMetric min;
  EXPECT_EQ(INT32_MAX, min.TakeMin());
  min.Update(4);
  min.Update(7);
  EXPECT_EQ(4, min.TakeMin());
  min.Update(9);
  EXPECT_EQ(9, min.TakeMin());

  NbrAverageMetric average;
  EXPECT_EQ(0u, average.TakeAverage());
  average.Add(1);
  average.Add(2);
  average.Add(4);
  EXPECT_EQ(2u, average.TakeAverage());
  EXPECT_EQ(7u, average.TakeSum());
  average.Add(10);
  EXPECT_EQ(1, average.Count());
  EXPECT_EQ(10u, average.TakeAverage());
}

TEST(NbrWindowedSamplesTest, WindowQueries) {
  Fake<NbrWindowedSamples> samples(4);
  EXPECT_EQ(INT32_MAX, samples.Min(100));
  EXPECT_EQ(INT32_MIN, samples.Max(100));
  for (int i = 0; i < 5; ++i) {
    samples.now_ms = i * 10;
    samples.Add(i + 1);
  }
  EXPECT_EQ(3, samples.Average(100));  // (2 + 3 + 4 + 5) / 4
  EXPECT_EQ(4, samples.LastWindowCount());
  EXPECT_EQ(14, samples.Sum(100));
  EXPECT_EQ(5, samples.Max(100));
  EXPECT_EQ(2, samples.Min(100));
  EXPECT_EQ(9, samples.Sum(15));  // Samples at 30 and 40 ms.
  EXPECT_EQ(2, samples.LastWindowCount());
  samples.now_ms = 1000;
  EXPECT_EQ(0, samples.Min(100));
  EXPECT_EQ(INT32_MIN, samples.Max(100));
  EXPECT_EQ(0, samples.Average(100));
  EXPECT_EQ(0, samples.LastWindowCount());
  samples.Reset();
  EXPECT_EQ(INT32_MAX, samples.Min(100000));
}

// One thread adds while another reads (a media thread writes decode times
// that the control passes read): every read sees whole samples.
TEST(NbrWindowedSamplesTest, OneThreadAddsWhileAnotherReads) {
  NbrWindowedSamples samples(150);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i)
      samples.Add(7);
    done = true;
  });
  do {
    const int32_t max = samples.Max(100000);
    EXPECT_TRUE(max == 7 || max == INT32_MIN) << max;
    const int32_t average = samples.Average(100000);
    EXPECT_TRUE(average == 7 || average == 0) << average;
  } while (!done.load());
  writer.join();
  EXPECT_EQ(7, samples.Average(100000));
  EXPECT_EQ(150, samples.LastWindowCount());
}

TEST(NbrStallCounterTest, CountsGapsAboveThreshold) {
  Fake<NbrStallCounter> counter(200);
  for (int64_t t : {0, 100, 450, 500}) {
    counter.now_ms = t;
    counter.OnFrame();
  }
  counter.now_ms = 550;
  EXPECT_EQ(350001, counter.TakeStats());
  EXPECT_EQ(0, counter.TakeStats());
}

TEST(NbrStallCounterTest, StallInProgressCountedOnce) {
  Fake<NbrStallCounter> counter(200);
  counter.now_ms = 1000;
  counter.OnFrame();
  counter.now_ms = 1300;
  EXPECT_EQ(300001, counter.TakeStats());  // Stall in progress: counted now.
  counter.now_ms = 1400;
  counter.OnFrame();  // Ends it: the rest of the gap, not counted again.
  EXPECT_EQ(100000, counter.TakeStats());
}

// A gap with no packet since the last frame is the sender's silence and is
// not taken as a stall in progress; once packets arrive without a frame, it
// is.
TEST(NbrStallCounterTest, SilentSenderIsNoStallInProgress) {
  Fake<NbrStallCounter> counter(200);
  counter.now_ms = 1000;
  counter.SetLastPacketMs(990);
  counter.OnFrame();
  counter.now_ms = 1300;
  EXPECT_EQ(0, counter.TakeStats());
  counter.SetLastPacketMs(1350);
  counter.now_ms = 1400;
  EXPECT_EQ(400001, counter.TakeStats());
}

TEST(NbrStallCounterTest, PauseCountsAndStopsCounting) {
  Fake<NbrStallCounter> counter(200);
  counter.now_ms = 0;
  counter.OnFrame();
  counter.now_ms = 300;
  counter.Pause();
  counter.now_ms = 5000;
  counter.OnFrame();  // Ignored while paused.
  counter.Resume();
  counter.now_ms = 5100;
  counter.OnFrame();
  counter.now_ms = 5150;
  counter.OnFrame();
  EXPECT_EQ(300001, counter.TakeStats());
  EXPECT_EQ(0, counter.ElapsedSinceLastQuery());
  counter.now_ms = 5400;
  EXPECT_EQ(250, counter.ElapsedSinceLastQuery());
}

TEST(NbrStallCounterTest, LongGapRuleCountsButDoesNotTimeLongGaps) {
  const struct {
    bool rule;
    int64_t gap_ms;
    int32_t expected;
  } cases[] = {
      {false, 5000, 5000001}, {true, 5000, 1}, {true, 4000, 1},
      {true, 3999, 3999001},  {true, 150, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap_ms);
    Fake<NbrStallCounter> counter(200);
    counter.SetLongGapRule(c.rule);
    counter.now_ms = 1000;
    counter.OnFrame();
    counter.now_ms += c.gap_ms;
    counter.OnFrame();
    EXPECT_EQ(c.expected, counter.TakeStats());
  }
}

TEST(NbrWindowedVarianceTest, Variance) {
  Fake<NbrWindowedVariance> variance(1000);
  variance.now_ms = 100;
  variance.Add(2);
  variance.now_ms = 200;
  variance.Add(4);
  EXPECT_DOUBLE_EQ(1.0, variance.Variance(1000));
  EXPECT_DOUBLE_EQ(0.0, variance.Variance(50));
  variance.now_ms = 1150;
  variance.Add(10);  // The sample at 100 ms leaves the list.
  EXPECT_DOUBLE_EQ(9.0, variance.Variance(5000));
  variance.Clear();
  EXPECT_DOUBLE_EQ(0.0, variance.Variance(5000));
}

}  // namespace
}  // namespace nbr
