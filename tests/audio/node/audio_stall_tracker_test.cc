#include "audio/node/audio_stall_tracker.h"

#include <gtest/gtest.h>

namespace nbr {
namespace {

class StallTestClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ms * 1000000; }
  int64_t now_ms = 100000;
};

class StallTrackerTest : public ::testing::Test {
 protected:
  // One packet of 20 ms at 48 kHz with the next sequence number, `jump_ms`
  // of extra timestamp distance, then two 10 ms output frames.
  void Packet(int jump_ms = 0, bool dtx = false) {
    timestamp_ += 960 + jump_ms * 48;
    tracker_.OnPacket(++seq_, timestamp_, dtx, 960, 48000);
  }
  void Frames(int n, int32_t speech_type) {
    for (int i = 0; i < n; ++i) {
      clock_.now_ms += 10;
      tracker_.OnOutput(speech_type);
    }
  }

  StallTestClock clock_;
  AudioStallTracker tracker_{/*report_stall=*/true, &clock_};
  uint16_t seq_ = 65530;  // wraps during the tests
  uint32_t timestamp_ = 0xFFFFF000u;
};

TEST_F(StallTrackerTest, NormalPlayCountsGoodTimeOnly) {
  Packet();
  Frames(100, 0);
  AudioStallSnapshot s = tracker_.Snapshot();
  EXPECT_EQ(s.stall_count, 0);
  EXPECT_EQ(s.good_play_total_ms, 990);  // the first frame has no reference
  EXPECT_EQ(s.abnormal_total_ms, 0);
}

TEST_F(StallTrackerTest, ConcealmentRunEndedByANormalFrameIsOneStall) {
  Packet();
  Frames(3, 0);
  Frames(5, 1);  // five concealed frames
  Frames(1, 0);  // the stall ends here, 50 ms after it began
  Frames(4, 2);
  Frames(1, 0);
  AudioStallSnapshot s = tracker_.Snapshot();
  EXPECT_EQ(s.stall_count, 2);
  EXPECT_EQ(s.stall_total_ms, 50 + 40);
}

// A timestamp 400 ms ahead with the next sequence number is a gap; two
// normal packets in a row bring the stream back.
TEST_F(StallTrackerTest, TimestampJumpIsAGapUntilTwoNormalPackets) {
  struct Step {
    int jump_ms;
    int32_t state_after;
  };
  const Step steps[] = {
      {0, AudioStallTracker::kNormal},
      {0, AudioStallTracker::kNormal},
      {400, AudioStallTracker::kGap},
      {0, AudioStallTracker::kGap},
      {400, AudioStallTracker::kGap},
      {0, AudioStallTracker::kGap},
      {0, AudioStallTracker::kNormal},
      // 19 ms of excess is still within the tolerance.
      {19, AudioStallTracker::kNormal},
  };
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    Packet(steps[i].jump_ms);
    EXPECT_EQ(tracker_.state(), steps[i].state_after) << "step " << i;
  }
}

TEST_F(StallTrackerTest, GapAndDtxTimeIsAbnormalNotStalled) {
  Packet();
  Frames(2, 0);
  Packet(400);  // gap
  Frames(3, 1);
  Frames(2, 0);
  AudioStallSnapshot s = tracker_.Snapshot();
  EXPECT_EQ(s.stall_count, 0);
  EXPECT_EQ(s.abnormal_total_ms, 50);

  Packet(0, /*dtx=*/true);
  EXPECT_EQ(tracker_.state(), AudioStallTracker::kDtx);
  Frames(4, 2);
  EXPECT_EQ(tracker_.Snapshot().abnormal_total_ms, 90);
  EXPECT_EQ(tracker_.Snapshot().stall_count, 0);
  // Leaving DTX goes through the gap state.
  Packet();
  EXPECT_EQ(tracker_.state(), AudioStallTracker::kGap);
}

TEST(StallTrackerLongGapTest, SilenceOfMoreThanFourSecondsIsNoStall) {
  StallTestClock clock;
  AudioStallTracker tracker(/*report_stall=*/false, &clock);
  tracker.OnPacket(1, 0, false, 960, 48000);
  clock.now_ms += 10;
  tracker.OnOutput(0);
  clock.now_ms += 4001;
  tracker.OnOutput(1);  // concealment while nothing arrives
  EXPECT_TRUE(tracker.long_gap());
  tracker.OnPacket(2, 960, false, 960, 48000);
  clock.now_ms += 10;
  tracker.OnOutput(0);
  EXPECT_FALSE(tracker.long_gap());
  EXPECT_EQ(tracker.Snapshot().stall_count, 0);

  // With stall reporting on, the same wait is a stall.
  StallTestClock clock2;
  AudioStallTracker reporting(/*report_stall=*/true, &clock2);
  reporting.OnPacket(1, 0, false, 960, 48000);
  clock2.now_ms += 10;
  reporting.OnOutput(0);
  clock2.now_ms += 4001;
  reporting.OnOutput(1);
  clock2.now_ms += 10;
  reporting.OnOutput(0);
  EXPECT_EQ(reporting.Snapshot().stall_count, 1);
  EXPECT_EQ(reporting.Snapshot().stall_total_ms, 10);
}

}  // namespace
}  // namespace nbr
