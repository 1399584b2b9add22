#include "media_engine/estimators/nbr_receive_statistics.h"

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "gtest/gtest.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

TEST(InterarrivalJitterTest, SameFrameAndHugeJumpsDoNotCount) {
  InterarrivalJitter j;
  j.Update(0, 1000, 90);
  j.Update(0, 1010, 90);  // Same frame.
  EXPECT_EQ(0, j.jitter_q4);
  j.Update(90 * 20, 1030 + 450000, 90);  // Ignored difference.
  EXPECT_EQ(0, j.jitter_q4);
}

TEST(InterarrivalJitterTest, ConstantDeviationConverges) {
  InterarrivalJitter j;
  int64_t arrival = 1000;
  for (int i = 0; i < 400; ++i) {
    // Frames every 20 ms of RTP time, arriving alternately 0 and 40 ms apart.
    arrival += (i % 2) ? 0 : 40;
    j.Update(static_cast<int64_t>(i) * 1800, arrival, 90);
  }
  EXPECT_EQ(20, ReceiveJitterQ4ToUnits(&j.jitter_q4));
}

class ReceiveStatisticsTest : public ::testing::Test {
 protected:
  void In(uint16_t seq, int kind = 4, bool knows = false) {
    stats_.IncomingPacket(static_cast<uint32_t>(seq) * 960, seq, 0, kind, knows,
                          48);
  }
  std::shared_ptr<test::AjbFakeClock> clock_ =
      std::make_shared<test::AjbFakeClock>();
  NBRReceiveStatistics stats_{clock_};
};

TEST_F(ReceiveStatisticsTest, LossOfTheFirstReport) {
  In(100);
  In(103);
  const ReceiveReportStats r = stats_.CalculateRtcpStatistics();
  EXPECT_EQ(103, r.extended_highest_seq);
  EXPECT_EQ(127, r.fraction_lost);
  EXPECT_EQ(2, r.cumulative_lost);
  EXPECT_EQ(127, r.fraction_missing);
  // Nothing new: no loss, and the cumulative count stays.
  const ReceiveReportStats r2 = stats_.CalculateRtcpStatistics();
  EXPECT_EQ(0, r2.fraction_lost);
  EXPECT_EQ(2, r2.cumulative_lost);
}

TEST_F(ReceiveStatisticsTest, SequenceUnwrapAcrossZero) {
  for (uint16_t seq : {65534, 65535, 0, 1})
    In(seq);
  EXPECT_EQ(65537, stats_.GetStatistics().extended_highest_seq);
  EXPECT_EQ(0, stats_.CalculateRtcpStatistics().cumulative_lost);
}

TEST_F(ReceiveStatisticsTest, JumpNeedsConfirmation) {
  In(10);
  In(11);
  In(100);  // Held back.
  EXPECT_EQ(11, stats_.GetStatistics().extended_highest_seq);
  In(300);  // Another jump, not its successor: both are forgotten.
  In(12);
  EXPECT_EQ(12, stats_.GetStatistics().extended_highest_seq);
  In(500);
  In(501);  // Confirmed: the statistics restart from it.
  EXPECT_EQ(501, stats_.GetStatistics().extended_highest_seq);
  EXPECT_EQ(0, stats_.CalculateRtcpStatistics().fraction_lost);
}

TEST_F(ReceiveStatisticsTest, OldPacketsNeverLowerTheLoss) {
  In(1);
  In(5);
  In(3, 2, true);  // Retransmission.
  In(2, 4, true);  // Reordered.
  const ReceiveReportStats r = stats_.CalculateRtcpStatistics();
  EXPECT_GE(r.cumulative_lost, 0);
  EXPECT_EQ(1u, r.reordered_packets);
  In(6);
  EXPECT_GE(stats_.CalculateRtcpStatistics().cumulative_lost,
            r.cumulative_lost);
}

TEST_F(ReceiveStatisticsTest, OldPacketKindByTiming) {
  In(1);
  In(3);
  clock_->AdvanceMs(100);
  In(2);  // 100 ms late for a 20 ms step: a retransmission.
  EXPECT_EQ(0u, stats_.GetStatistics().reordered_packets);
  In(5);
  In(4);  // At once: reordered.
  EXPECT_EQ(1u, stats_.GetStatistics().reordered_packets);
}

TEST_F(ReceiveStatisticsTest, ZeroClockRateKeepsThePreviousRate) {
  In(1);
  In(3);
  clock_->AdvanceMs(100);
  // An old packet with no clock rate is still judged on 48 kHz.
  stats_.IncomingPacket(2 * 960, 2, 0, 4, false, 0);
  EXPECT_EQ(0u, stats_.GetStatistics().reordered_packets);
}

TEST_F(ReceiveStatisticsTest, DuplicatesMakeNothingMissing) {
  In(1);
  stats_.CalculateRtcpStatistics();
  In(2);
  In(2);  // More packets than expected in this interval.
  const ReceiveReportStats r = stats_.CalculateRtcpStatistics();
  EXPECT_EQ(0, r.fraction_missing);
  EXPECT_EQ(0, r.fraction_lost);
  EXPECT_EQ(0, r.cumulative_lost);
}

TEST_F(ReceiveStatisticsTest, BurstMeasure) {
  for (uint16_t s = 1; s <= 8; ++s)
    In(s);
  EXPECT_EQ(0, stats_.GetStatistics().burst_loss);  // Fewer than 10.
  // 15 missing numbers (21..35) inside the walk.
  for (uint16_t s = 9; s <= 20; ++s)
    In(s);
  for (uint16_t s = 36; s <= 60; ++s)
    In(s);
  const ReceiveReportStats r = stats_.GetStatistics();
  EXPECT_EQ(10, r.burst_loss & 0xff);
  EXPECT_EQ(r.burst_loss_decimal % 1000, r.burst_loss & 0xff);
}

TEST_F(ReceiveStatisticsTest, OtherKindsAreNotCounted) {
  In(1, 5);
  EXPECT_EQ(0u, stats_.packets_received());
  stats_.Initialize(7);
  EXPECT_TRUE(stats_.IsInitialized());
}

// The window keeps what a set of the newest 300 distinct numbers keeps,
// through in-order runs, reordering, duplicates, numbers older than the
// whole window and many wraps of its block.
TEST(ReceivedSequenceWindowTest, MatchesASetOfTheNewest) {
  struct Case {
    const char* name;
    int reorder_span;
    int duplicate_every;
    int stale_every;
  };
  const Case cases[] = {
      {"in order", 0, 0, 0},
      {"reordered", 40, 0, 0},
      {"duplicates", 5, 7, 0},
      {"stale", 3, 0, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(1234);
    NBRReceivedSequenceWindow window;
    std::set<int64_t> reference;
    int64_t next = 1000;
    for (int i = 0; i < 5000; ++i) {
      int64_t value = next++;
      if (c.reorder_span > 0)
        value -= static_cast<int64_t>(rng() % (c.reorder_span + 1));
      if (c.duplicate_every > 0 && i % c.duplicate_every == 0)
        value = next - 2;
      if (c.stale_every > 0 && i % c.stale_every == 0)
        value = next - 1000 - static_cast<int64_t>(rng() % 50);
      window.Insert(value);
      reference.insert(value);
      while (reference.size() > NBRReceivedSequenceWindow::kLimit)
        reference.erase(reference.begin());
      ASSERT_EQ(reference.size(), window.size()) << "step " << i;
      ASSERT_TRUE(
          std::equal(reference.begin(), reference.end(), window.begin()))
          << "step " << i;
    }
  }
}

}  // namespace
}  // namespace nbr
