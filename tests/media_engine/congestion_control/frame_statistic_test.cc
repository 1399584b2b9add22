#include "media_engine/congestion_control/frame_statistic.h"

#include <memory>

#include "gtest/gtest.h"
#include "media_engine/congestion_control/history_frame_ctl.h"
#include "tests/media_engine/congestion_control/cc_test_clock.h"

namespace nbr {
namespace {

PacketFrameInfo FsInfo(bool start, bool end) {
  PacketFrameInfo info;
  info.start_of_frame = start ? 1 : 0;
  info.end_of_frame = end ? 1 : 0;
  return info;
}

class FrameStatisticFixture : public ::testing::Test {
 protected:
  FrameStatisticFixture() : statistic_(&clock_) { clock_.SetMs(10000); }

  // Frame `id` of packets first..last, all input and sent as media.
  void SendFrame(int32_t id, uint16_t first, uint16_t last) {
    for (uint16_t seq = first; seq <= last; ++seq)
      statistic_.OnPacketInput(FsInfo(seq == first, seq == last), id, seq);
    for (uint16_t seq = first; seq <= last; ++seq)
      statistic_.OnPacketSendOut(id, seq, kMedia);
  }

  cc_test::CcTestClock clock_;
  FrameStatistic statistic_;
};

TEST_F(FrameStatisticFixture, FrameCompletesWhenAllSentPacketsAreAcked) {
  statistic_.OnPacketInput(FsInfo(true, false), 1, 10);
  statistic_.OnPacketInput(FsInfo(false, true), 1, 11);
  // Acknowledged before it was reported sent: the count stays.
  statistic_.OnPacketAcked(1, 10);
  statistic_.OnPacketSendOut(1, 10, kMedia);
  ASSERT_NE(statistic_.frame(1), nullptr);
  EXPECT_EQ(statistic_.frame(1)->sent_unacked, 1u);
  statistic_.OnPacketAcked(1, 10);  // Second ack: done count only.
  EXPECT_EQ(statistic_.frame(1)->sent_unacked, 1u);
  // The last packet has not gone out: the frame stays.
  EXPECT_EQ(statistic_.FrameCount(), 1u);
  statistic_.OnPacketSendOut(1, 11, kMedia);
  EXPECT_TRUE(statistic_.frame(1)->all_media_output);
  statistic_.OnPacketAcked(1, 11);
  EXPECT_EQ(statistic_.frame(1)->sent_unacked, 1u);  // 10 still counted.
  // Packet 10's first ack came before its send, so the frame never drains.
  statistic_.OnPacketAcked(1, 99);  // Unknown packet: logged, nothing else.
  statistic_.OnPacketAcked(7, 1);   // Unknown frame: nothing.
  EXPECT_EQ(statistic_.FrameCount(), 1u);
  // A new start of the same id replaces the record.
  statistic_.OnPacketInput(FsInfo(true, true), 1, 20);
  EXPECT_EQ(statistic_.frame(1)->packets.size(), 1u);
  statistic_.OnPacketSendOut(1, 20, kMedia);
  statistic_.OnPacketAcked(1, 20);
  EXPECT_EQ(statistic_.FrameCount(), 0u);
}

TEST_F(FrameStatisticFixture, NackResendDelayOverClosedPeriods) {
  SendFrame(1, 1, 2);
  clock_.AdvanceMs(30);
  statistic_.OnPacketSendOut(1, 1, kNackRtx);  // 30 ms after the first send
  clock_.AdvanceMs(50);
  statistic_.OnPacketSendOut(1, 1, kNackRtx);  // 50 ms after the last resend
  statistic_.OnPacketInput(FsInfo(true, true), 2, 5);
  statistic_.OnPacketSendOut(2, 5, kNackRtx);  // First send-out is a resend: 0
  uint32_t sum = 1, count = 1;
  statistic_.TakeNackResendDelay(&sum, &count);  // Period > 1000 ms since 0.
  EXPECT_EQ(sum, 80u);
  EXPECT_EQ(count, 3u);
  clock_.AdvanceMs(500);
  statistic_.OnPacketSendOut(1, 2, kNackRtx);
  statistic_.TakeNackResendDelay(&sum, &count);  // Same period: same values.
  EXPECT_EQ(sum, 80u);
  EXPECT_EQ(count, 3u);
  clock_.AdvanceMs(501);
  statistic_.TakeNackResendDelay(&sum, &count);
  EXPECT_EQ(sum, 580u);
  EXPECT_EQ(count, 1u);
}

TEST_F(FrameStatisticFixture, StuckFrames) {
  struct Case {
    int64_t nack_age_ms;
    int64_t media_age_ms;
    int resends;
    int64_t rtt_ms;
    bool stuck;
  } cases[] = {
      {10, 200, 3, 0, true},     {39, 100, 3, 0, true},
      {40, 200, 3, 0, false},    {10, 99, 3, 0, false},
      {10, 200, 2, 0, false},    {150, 300, 3, 100, true},
      {150, 199, 3, 200, false},
  };
  int32_t id = 1;
  for (const Case& c : cases) {
    FrameStatistic statistic(&clock_);
    const int64_t start = clock_.NowMs();
    statistic.OnPacketInput(FsInfo(true, false), id, 1);
    statistic.OnPacketInput(FsInfo(false, true), id, 2);
    statistic.OnPacketSendOut(id, 1, kMedia);
    statistic.OnPacketSendOut(id, 2, kMedia);
    for (int i = 0; i < c.resends; ++i)
      statistic.OnPacketSendOut(id, 1, kNackRtx);
    const int64_t nack_at = start + c.media_age_ms - c.nack_age_ms;
    if (nack_at >= start) {
      clock_.SetMs(nack_at);
      statistic.OnNackRequest(id, 1);
    }
    clock_.SetMs(start + c.media_age_ms);
    uint32_t frames = 0, packets = 0;
    statistic.CountUnackedFrames(&frames, &packets, c.rtt_ms);
    EXPECT_EQ(frames, c.stuck ? 1u : 0u)
        << c.nack_age_ms << " " << c.media_age_ms << " " << c.resends;
    EXPECT_EQ(packets, c.stuck ? 2u : 0u);
    ++id;
  }
}

TEST_F(FrameStatisticFixture, HistoryFrameCtlReportsAndResetsPeriod) {
  auto shared = std::make_shared<FrameStatistic>(&clock_);
  HistoryFrameCtl control(&clock_, false, shared);
  EXPECT_EQ(control.notallowsend_min_unacked_packets(), 20);
  control.SetConfig(10, 4000, true, 300);
  EXPECT_EQ(control.frame_unactive_ms(), 4000);
  HistoryFrameCtlStats stats = control.TakeStats(clock_.NowMs());
  EXPECT_EQ(stats.stuck_frames, 0u);
  EXPECT_EQ(stats.nack_resend_delay_ms, 0u);
  shared->OnPacketInput(FsInfo(true, true), 3, 1);
  shared->OnPacketSendOut(3, 1, kMedia);
  clock_.AdvanceMs(40);
  shared->OnPacketSendOut(3, 1, kNackRtx);
  shared->OnPacketSendOut(3, 1, kNackRtx);  // 0 ms after the last resend
  clock_.AdvanceMs(1001);
  shared->OnNackRequest(3, 1);
  control.UpdateNetworkState(0, 0.1f);
  stats = control.TakeStats(clock_.NowMs());
  EXPECT_EQ(stats.nack_resend_delay_ms, 20u);
  EXPECT_EQ(stats.stuck_frames, 1u);
  EXPECT_EQ(stats.stuck_packets, 1u);
  const HistoryFrameCtlStats again = control.TakeStats(clock_.NowMs() + 1);
  EXPECT_EQ(again.nack_resend_delay_ms, 20u);
  EXPECT_EQ(again.period_start_ms, clock_.NowMs());
}

}  // namespace
}  // namespace nbr
