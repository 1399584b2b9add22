#include "base/rtc/timestamp_aligner.h"

#include "gtest/gtest.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace rtc {
namespace {

TEST(TimestampAlignerTest, FirstFrameTakesFullOffset) {
  TimestampAligner aligner;
  // Offset 5 s; the result is capturer time + offset, i.e. the system time.
  EXPECT_EQ(5000000 + 1000, aligner.TranslateTimestamp(1000, 5001000));
}

TEST(TimestampAlignerTest, FastCapturerNeverRunsIntoTheFuture) {
  TimestampAligner aligner;
  int64_t prev = INT64_MIN;
  // The capturer clock runs 1% fast; frames every 33 ms of system time.
  for (int i = 0; i < 500; ++i) {
    int64_t system_us = 1000000 + i * 33000;
    int64_t capturer_us = i * 33330;
    int64_t out = aligner.TranslateTimestamp(capturer_us, system_us);
    EXPECT_LE(out, system_us) << i;
    if (i > 0) {
      EXPECT_GE(out, prev + 1000) << i;
    }
    prev = out;
  }
}

TEST(TimestampAlignerTest, EqualSystemTimesRepeatTheOutputWithWarning) {
  test::CapturingLogSink sink;
  TimestampAligner aligner;
  int64_t first = aligner.ClipTimestamp(10000, 10000);
  EXPECT_EQ(10000, first);
  int64_t second = aligner.ClipTimestamp(10000, 10000);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(
      sink.Contains("too short translated timestamp interval: "
                    "system time (us) = 10000, interval (us) = 0"));
}

TEST(TimestampAlignerTest, JumpAboveThresholdResetsAverage) {
  TimestampAligner aligner;
  for (int i = 0; i < 50; ++i)
    aligner.UpdateOffset(i * 10000, 1000000 + i * 10000);
  EXPECT_EQ(1000000, aligner.UpdateOffset(500000, 1500000));
  // Exactly 300 ms: averaged, not reset.
  int64_t offset = aligner.UpdateOffset(510000, 1810000);
  EXPECT_LT(offset, 1300000);
  EXPECT_GT(offset, 1000000);
  // More than 300 ms away from the average: jumps at once.
  TimestampAligner other;
  for (int i = 0; i < 50; ++i)
    other.UpdateOffset(i * 10000, 1000000 + i * 10000);
  EXPECT_EQ(1300001, other.UpdateOffset(510000, 1810001));
}

}  // namespace
}  // namespace rtc
