#include "base/rtc/bucket_rate_tracker.h"

#include "gtest/gtest.h"

namespace rtc {
namespace {

class FakeClockTracker : public BucketRateTracker {
 public:
  FakeClockTracker() : BucketRateTracker(100, 10) {}
  void Advance(int64_t ms) { now_ms_ += ms; }

 protected:
  int64_t Time() const override { return now_ms_; }

 private:
  int64_t now_ms_ = 50000;
};

TEST(BucketRateTrackerTest, NothingBeforeFirstSample) {
  FakeClockTracker tracker;
  EXPECT_EQ(0.0, tracker.ComputeRateForInterval(1000));
  EXPECT_EQ(0.0, tracker.ComputeTotalRate());
  EXPECT_EQ(0u, tracker.TotalSampleCount());
}

TEST(BucketRateTrackerTest, YoungTrackerUsesItsAge) {
  FakeClockTracker tracker;
  tracker.AddSamples(1000);
  EXPECT_EQ(0.0, tracker.ComputeTotalRate());  // No time has passed.
  tracker.Advance(500);
  EXPECT_DOUBLE_EQ(2000.0, tracker.ComputeRateForInterval(1000));
  EXPECT_DOUBLE_EQ(2000.0, tracker.ComputeTotalRate());
  // Younger than one bucket: no rate.
  FakeClockTracker young;
  young.AddSamples(10);
  young.Advance(99);
  EXPECT_EQ(0.0, young.ComputeRateForInterval(1000));
}

TEST(BucketRateTrackerTest, SteadyRate) {
  FakeClockTracker tracker;
  // 10 samples every 10 ms = 1000 per second, for 3 seconds.
  for (int i = 0; i < 300; ++i) {
    tracker.AddSamples(10);
    tracker.Advance(10);
  }
  EXPECT_NEAR(1000.0, tracker.ComputeRateForInterval(1000), 20.0);
  EXPECT_NEAR(1000.0, tracker.ComputeRateForInterval(500), 20.0);
  EXPECT_NEAR(1000.0, tracker.ComputeRate(), 20.0);
  EXPECT_EQ(3000u, tracker.TotalSampleCount());
  EXPECT_NEAR(1000.0, tracker.ComputeTotalRate(), 1.0);
}

TEST(BucketRateTrackerTest, LongPauseForgetsOldCounts) {
  FakeClockTracker tracker;
  for (int i = 0; i < 100; ++i) {
    tracker.AddSamples(100);
    tracker.Advance(10);
  }
  tracker.Advance(5000);
  tracker.AddSamples(50);
  tracker.Advance(100);
  // Only the 50 new samples fall into the last second.
  EXPECT_DOUBLE_EQ(50.0, tracker.ComputeRateForInterval(1000));
  EXPECT_EQ(10050u, tracker.TotalSampleCount());
}

}  // namespace
}  // namespace rtc
