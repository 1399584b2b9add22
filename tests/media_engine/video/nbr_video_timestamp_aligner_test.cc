#include "media_engine/video/nbr_video_timestamp_aligner.h"

#include <limits>
#include <vector>

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_video_timestamp_aligner_test {

TEST(TimestampAlignerTest, FirstFrameTakesLocalTime) {
  TimestampAligner aligner;
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), aligner.prev_translated_us());
  EXPECT_EQ(5000000, aligner.TranslateTimestamp(1000, 5000000));
  EXPECT_EQ(1, aligner.frames_seen());
  EXPECT_EQ(4999000, aligner.offset_us());
  EXPECT_EQ(5000000, aligner.prev_translated_us());
}

TEST(TimestampAlignerTest, LastResultIsKeptAlsoWhenClipped) {
  // Each path of the clip (in range, raised to the minimum interval, taken
  // from local time, clamped from the future) records its result.
  TimestampAligner aligner;
  aligner.TranslateTimestamp(0, 100000);
  EXPECT_EQ(101000, aligner.TranslateTimestamp(0, 102000));
  EXPECT_EQ(101000, aligner.prev_translated_us());
  EXPECT_EQ(101500, aligner.TranslateTimestamp(0, 101500));
  EXPECT_EQ(101500, aligner.prev_translated_us());
  aligner.ClipTimestamp(900000, 500000);
  EXPECT_EQ(500000, aligner.prev_translated_us());
}

TEST(TimestampAlignerTest, JumpTable) {
  struct Case {
    int64_t jump_us;
    bool reset;
  } cases[] = {
      {300000, false}, {301000, true}, {-300000, false}, {-301000, true}};
  for (const Case& c : cases) {
    TimestampAligner aligner;
    int64_t capture = 0, system = 1000000;
    for (int i = 0; i < 10; ++i) {
      aligner.TranslateTimestamp(capture, system);
      capture += 33000;
      system += 33000;
    }
    ASSERT_EQ(10, aligner.frames_seen());
    // The source clock jumps: the local clock goes on as before.
    aligner.TranslateTimestamp(capture - c.jump_us, system);
    EXPECT_EQ(c.reset ? 1 : 11, aligner.frames_seen()) << c.jump_us;
  }
}

TEST(TimestampAlignerTest, FastCaptureClockIsFollowedWithLag) {
  TimestampAligner aligner;
  int64_t capture = 0, system = 0;
  for (int i = 0; i < 300; ++i) {
    aligner.TranslateTimestamp(capture, system);
    capture += 10100;  // 1 % fast
    system += 10000;
  }
  EXPECT_EQ(100, aligner.frames_seen());
  const int64_t offset = aligner.offset_us();
  const int64_t diff = system - capture - offset;
  aligner.UpdateOffset(capture, system);
  EXPECT_EQ(offset + diff / 100, aligner.offset_us());
  // The offset trails the drift: the filtered time runs ahead of local time
  // and is clipped to it.
  EXPECT_GT(capture + offset, system);
  EXPECT_LE(aligner.TranslateTimestamp(capture, system), system);
}

TEST(TimestampAlignerTest, MinimumIntervalAndWarning) {
  // Two frames with one capture time: 1000 us apart when local time allows.
  TimestampAligner aligner;
  EXPECT_EQ(100000, aligner.TranslateTimestamp(0, 100000));
  EXPECT_EQ(101000, aligner.TranslateTimestamp(0, 101500));

  test::LogCapture logs;
  TimestampAligner tight;
  EXPECT_EQ(200000, tight.TranslateTimestamp(0, 200000));
  EXPECT_EQ(200500, tight.TranslateTimestamp(0, 200500));
  EXPECT_TRUE(
      logs.Contains("too short translated timestamp interval: "
                    "system time (us) = 200500, interval (us) = 500"));
}

TEST(TimestampAlignerTest, FutureIsClampedAndBiasCarried) {
  TimestampAligner aligner;
  EXPECT_EQ(1000000, aligner.TranslateTimestamp(0, 1000000));
  // Filtered time 5 ms ahead of local time.
  EXPECT_EQ(1001000, aligner.ClipTimestamp(1006000, 1001000));
  EXPECT_EQ(5000, aligner.clip_bias_us());
  EXPECT_EQ(1035000, aligner.ClipTimestamp(1040000, 1050000));
}

}  // namespace nbr_video_timestamp_aligner_test
}  // namespace nbr
