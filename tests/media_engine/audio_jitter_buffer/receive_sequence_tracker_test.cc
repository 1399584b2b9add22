#include "media_engine/audio_jitter_buffer/receive_sequence_tracker.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(ReceiveSequenceTrackerTest, RecordsNumbersWithTheirFirstArrival) {
  ReceiveSequenceTracker tracker;
  EXPECT_FALSE(tracker.ReceivedAt(7).has_value());
  tracker.RecordReceived(7, 1000);
  tracker.RecordReceived(7, 1500);  // A duplicate keeps the first time.
  ASSERT_TRUE(tracker.ReceivedAt(7).has_value());
  EXPECT_EQ(*tracker.ReceivedAt(7), 1000);
  EXPECT_FALSE(tracker.ReceivedAt(8).has_value());
}

TEST(ReceiveSequenceTrackerTest, RingOf512ForgetsOlderNumbers) {
  ReceiveSequenceTracker tracker;
  for (int i = 0; i < 512; ++i)
    tracker.RecordReceived(static_cast<uint16_t>(65300 + i), 10 + i);
  // All 512 are still held, across the 16-bit wrap.
  EXPECT_EQ(*tracker.ReceivedAt(65300), 10);
  EXPECT_EQ(*tracker.ReceivedAt(65535), 10 + 235);
  EXPECT_EQ(*tracker.ReceivedAt(275), 10 + 511);
  // The 513th number takes the slot of the first one.
  tracker.RecordReceived(276, 600);
  EXPECT_FALSE(tracker.ReceivedAt(65300).has_value());
  EXPECT_EQ(*tracker.ReceivedAt(276), 600);
  EXPECT_EQ(*tracker.ReceivedAt(65301), 11);
  tracker.Reset();
  EXPECT_FALSE(tracker.ReceivedAt(276).has_value());
}

}  // namespace
}  // namespace nbr
