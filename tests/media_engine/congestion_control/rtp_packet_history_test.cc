#include "media_engine/congestion_control/rtp_packet_history.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/media_unit_rtp_packet_size.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"
#include "tests/media_engine/congestion_control/cc_test_clock.h"

namespace nbr {
namespace {

const RtpExtensionMap kHistoryTestMap = {{kRtpExtensionFrameDescriptor, 9}};

// A packet of `size` octets in all (header and payload); a frame id >= 0
// adds a frame descriptor.
std::unique_ptr<NBRNetRtpPacket> HistoryPacket(uint16_t seq,
                                               size_t size = 500,
                                               int64_t frame_id = -1,
                                               int64_t capture_ms = 0) {
  auto packet = std::make_unique<NBRNetRtpPacket>(
      NBRNetRtpPacket::Create(kHistoryTestMap, 1450));
  packet->SetSequenceNumber(seq);
  packet->SetSsrc(0x1234);
  if (frame_id >= 0) {
    NBRVideoFrameDescriptor value;
    value.start_of_frame = true;
    value.frame_number = frame_id;
    const size_t ext_size = FrameDescriptorExtension::ValueSize(value, false);
    EXPECT_NE(ext_size, 0u);
    NBRRtpSpan span =
        packet->AllocateExtension(kRtpExtensionFrameDescriptor, ext_size);
    EXPECT_TRUE(
        FrameDescriptorExtension::Write(span.data, span.size, value, false));
  }
  packet->AllocatePayload(size - packet->headers_size());
  packet->info()->capture_time_ms = capture_ms;
  EXPECT_EQ(MediaUnitRtpPacketSize(*packet), size);
  return packet;
}

class RtpPacketHistoryTest : public ::testing::Test {
 protected:
  RtpPacketHistoryTest()
      : history_(&clock_, CongestionControlConfig(), 4, false, 2) {
    clock_.SetMs(0);
  }
  // Stores a retransmittable packet that has not been sent.
  void PutAllowed(uint16_t seq, size_t size = 500) {
    history_.Put(HistoryPacket(seq, size), 1, std::nullopt, 4, 3);
  }
  bool Send(uint16_t seq) {
    return history_.GetPacketAndSetSendTime(seq, false) != nullptr;
  }

  cc_test::CcTestClock clock_;
  RtpPacketHistory history_;
};

TEST_F(RtpPacketHistoryTest, CapacityFromModeAndSize) {
  struct Case {
    int32_t mode;
    uint64_t size;
    uint64_t capacity;
  } cases[] = {{2, 100, 2000}, {1, 5000, 2000}, {1, 100, 100}, {1, 2000, 2000}};
  for (const Case& c : cases) {
    history_.SetStorePacketsStatus(c.mode, c.size, false);
    EXPECT_EQ(history_.capacity(), c.capacity) << c.mode << " " << c.size;
    EXPECT_EQ(history_.GetStorageMode(), c.mode);
  }
}

TEST_F(RtpPacketHistoryTest, DisabledHistoryStoresAndFindsNothing) {
  PutAllowed(1);
  EXPECT_EQ(history_.StoredCount(), 0u);
  history_.SetStorePacketsStatus(1, 10, false);
  PutAllowed(1);
  EXPECT_EQ(history_.StoredCount(), 1u);
  // A new status empties the history; mode 0 hides every lookup.
  history_.SetStorePacketsStatus(0, 10, false);
  EXPECT_EQ(history_.StoredCount(), 0u);
  EXPECT_EQ(history_.PeekPacket(1), nullptr);
  EXPECT_FALSE(history_.GetPacketState(1).has_value());
}

TEST_F(RtpPacketHistoryTest, TwoThousandStoredRemovesTheOldestEvenUnsent) {
  history_.SetStorePacketsStatus(1, 2000, false);
  for (uint16_t seq = 0; seq < 2000; ++seq)
    PutAllowed(seq);
  EXPECT_EQ(history_.StoredCount(), 2000u);
  PutAllowed(2000);
  EXPECT_EQ(history_.StoredCount(), 2000u);
  EXPECT_EQ(history_.PeekPacket(0), nullptr);
  EXPECT_NE(history_.PeekPacket(1), nullptr);
  EXPECT_EQ(history_.start_sequence_number(), 1);
}

TEST_F(RtpPacketHistoryTest, UnsentPacketStopsCulling) {
  history_.SetStorePacketsStatus(1, 3, false);
  for (uint16_t seq = 0; seq < 6; ++seq)
    PutAllowed(seq);
  EXPECT_EQ(history_.StoredCount(), 6u);
  // Once the oldest were sent long enough ago, the history shrinks to its
  // capacity.
  for (uint16_t seq = 0; seq < 6; ++seq)
    ASSERT_TRUE(Send(seq));
  clock_.AdvanceMs(3001);
  PutAllowed(6);
  EXPECT_EQ(history_.StoredCount(), 3u);
  EXPECT_EQ(history_.start_sequence_number(), 4);
}

TEST_F(RtpPacketHistoryTest, StartWrapsFrom65535ToZero) {
  history_.SetStorePacketsStatus(1, 100, false);
  for (uint16_t seq : {65534, 65535, 0, 1})
    history_.Put(HistoryPacket(seq), 0, std::nullopt, 4, 3);
  EXPECT_EQ(history_.start_sequence_number(), 65534);
  // Sending a packet that may not be retransmitted takes it out.
  ASSERT_NE(history_.GetPacketAndSetSendTime(65534, false), nullptr);
  EXPECT_EQ(history_.start_sequence_number(), 65535);
  ASSERT_NE(history_.GetPacketAndSetSendTime(65535, false), nullptr);
  EXPECT_EQ(history_.start_sequence_number(), 0);
  EXPECT_EQ(history_.StoredCount(), 2u);
  ASSERT_NE(history_.GetPacketAndSetSendTime(0, false), nullptr);
  ASSERT_NE(history_.GetPacketAndSetSendTime(1, false), nullptr);
  EXPECT_FALSE(history_.start_sequence_number().has_value());
}

TEST_F(RtpPacketHistoryTest, ResendWaitsForTheRoundTripFactor) {
  history_.SetStorePacketsStatus(1, 100, false);
  history_.SetRtt(100);
  PutAllowed(7);
  clock_.SetMs(900);
  ASSERT_TRUE(Send(7));  // First send.
  clock_.SetMs(1000);
  ASSERT_TRUE(Send(7));  // First resend.
  clock_.SetMs(1079);
  EXPECT_FALSE(Send(7));
  EXPECT_FALSE(history_.GetPacketState(7).has_value());
  clock_.SetMs(1080);
  EXPECT_TRUE(history_.GetPacketState(7).has_value());
  EXPECT_TRUE(Send(7));
  EXPECT_EQ(history_.GetPacketState(7), std::nullopt);  // Waits again.
  clock_.SetMs(1160);
  ASSERT_TRUE(history_.GetPacketState(7).has_value());
  EXPECT_EQ(history_.GetPacketState(7)->resend_count, 2u);
  EXPECT_EQ(history_.GetPacketState(7)->first_send_time_ms, 900);
}

TEST_F(RtpPacketHistoryTest, RoundTripLimitRules) {
  history_.SetStorePacketsStatus(1, 100, false);
  // A first resend is refused 2.5 x the limit after the first send.
  history_.SetRtt(100);
  PutAllowed(1);
  ASSERT_TRUE(Send(1));
  clock_.SetMs(2501);
  EXPECT_FALSE(Send(1));
  clock_.SetMs(2500);
  EXPECT_TRUE(Send(1));
  // A round trip at the limit refuses every later resend.
  history_.SetRtt(1000);
  clock_.SetMs(10000);
  EXPECT_FALSE(Send(1));
  // Skipping the rules still sends.
  EXPECT_NE(history_.GetPacketAndSetSendTime(1, true), nullptr);
}

// The late-frame rule: an audio packet (info mode 1) first sent more than
// 1.1 x RTT + margin ago, followed by a capture-time step above 250 ms, has
// no state; video packets, a negative margin, a small step, a packet that
// is the last stored and a young packet keep theirs.
TEST(RtpPacketHistoryLateFrameTest, LateAudioFrameBeforeASilenceGap) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t margin;
    int64_t third_capture_ms;
    int64_t now_ms;
    uint16_t asked;
    bool has_state;
  };
  // RTT 100 and margin 100: the limit is 210 ms after the first send at 0.
  const Case cases[] = {
      {"late audio, gap", 1, 100, 300, 211, 10, false},
      {"at the limit", 1, 100, 300, 210, 10, true},
      {"video", 2, 100, 300, 211, 10, true},
      {"rule off", 1, -1, 300, 211, 10, true},
      {"step of 250", 1, 100, 270, 211, 10, true},
      {"gap found past a missing number", 1, 100, 300, 211, 9, false},
      {"last stored packet", 1, 100, 300, 211, 12, true},
  };
  for (const Case& c : cases) {
    cc_test::CcTestClock clock;
    clock.SetMs(0);
    CongestionControlConfig config;
    config.dtx_nack_max_delay_ms = c.margin;
    RtpPacketHistory history(&clock, config, 4, false, 1);
    history.SetStorePacketsStatus(1, 100, false);
    history.SetRtt(100);
    const int64_t captures[] = {0, 0, 20, c.third_capture_ms};
    const uint16_t seqs[] = {9, 10, 11, 12};
    for (int i = 0; i < 4; ++i) {
      // Asking for 9 stores 9, 11, 12: the walk passes the missing 10.
      if ((seqs[i] == 9) != (c.asked == 9) && seqs[i] <= 10)
        continue;
      auto packet = HistoryPacket(seqs[i], 500, -1, captures[i]);
      packet->info()->mode = c.mode;
      history.Put(std::move(packet), 1, std::nullopt, 4, 3);
      ASSERT_NE(history.GetPacketAndSetSendTime(seqs[i], false), nullptr);
    }
    clock.SetMs(c.now_ms);
    EXPECT_EQ(history.GetPacketState(c.asked).has_value(), c.has_state)
        << c.name;
  }
}

TEST_F(RtpPacketHistoryTest, OldResendsOnlyInModeTwo) {
  for (int32_t mode : {1, 2}) {
    history_.SetStorePacketsStatus(mode, 100, false);
    history_.SetRtt(100);
    clock_.SetMs(0);
    PutAllowed(3);
    ASSERT_TRUE(Send(3));
    clock_.SetMs(100);
    ASSERT_TRUE(Send(3));
    clock_.SetMs(2001);  // first send + 2 x 1000 < now
    EXPECT_EQ(Send(3), mode == 2) << mode;
  }
}

TEST_F(RtpPacketHistoryTest, AcknowledgedPacketsAreNotSent) {
  history_.SetStorePacketsStatus(1, 100, false);
  PutAllowed(1);
  PutAllowed(2);
  history_.MarkPacketAcked(1);
  EXPECT_EQ(history_.GetPacketAndSetSendTime(1, true), nullptr);
  EXPECT_EQ(history_.StoredCount(), 2u);
  // With erase after acknowledgement the entry goes.
  history_.SetStorePacketsStatus(1, 100, true);
  PutAllowed(1);
  history_.MarkPacketAcked(1);
  EXPECT_EQ(history_.StoredCount(), 0u);
}

TEST_F(RtpPacketHistoryTest, PaddingPacketNearestToTheBudget) {
  history_.SetStorePacketsStatus(1, 100, false);
  EXPECT_EQ(history_.GetPayloadPaddingPacket(600, false), nullptr);
  PutAllowed(1, 500);
  PutAllowed(2, 700);
  struct Case {
    uint64_t budget;
    int expected_seq;  // -1: none
  } cases[] = {{9, -1},  {10, 1},   {600, 1}, {601, 2},
               {650, 2}, {1000, 2}, {300, 1}};
  for (const Case& c : cases) {
    std::unique_ptr<NBRNetRtpPacket> padding =
        history_.GetPayloadPaddingPacket(c.budget, false);
    if (c.expected_seq < 0) {
      EXPECT_EQ(padding, nullptr) << c.budget;
    } else {
      ASSERT_NE(padding, nullptr) << c.budget;
      EXPECT_EQ(padding->SequenceNumber(), c.expected_seq) << c.budget;
    }
  }
  // Padding does not count as a send.
  EXPECT_FALSE(history_.GetPacketState(1)->send_time_ms.has_value());
}

TEST_F(RtpPacketHistoryTest, PaddingAgeAndSizeLimitsUnlessRelaxed) {
  history_.SetStorePacketsStatus(1, 100, false);
  clock_.SetMs(1000);
  history_.Put(HistoryPacket(1, 500, -1, 799), 1, std::nullopt, 4, 3);
  EXPECT_EQ(history_.GetPayloadPaddingPacket(500, false), nullptr);
  EXPECT_NE(history_.GetPayloadPaddingPacket(500, true), nullptr);
  history_.SetStorePacketsStatus(1, 100, false);
  history_.Put(HistoryPacket(2, 299, -1, 1000), 1, std::nullopt, 4, 3);
  EXPECT_EQ(history_.GetPayloadPaddingPacket(299, false), nullptr);
  EXPECT_NE(history_.GetPayloadPaddingPacket(299, true), nullptr);
  history_.Put(HistoryPacket(3, 300, -1, 800), 1, std::nullopt, 4, 3);
  EXPECT_NE(history_.GetPayloadPaddingPacket(300, false), nullptr);
}

TEST_F(RtpPacketHistoryTest, CullAcknowledgedFramesStopsAtALaterFrame) {
  history_.SetStorePacketsStatus(1, 100, false);
  const int64_t frames[] = {4090, 9, 10, 11, 12};
  uint16_t seq = 100;
  for (int64_t frame : frames) {
    clock_.AdvanceMs(33);
    history_.Put(HistoryPacket(seq++, 500, frame, clock_.NowMs()), 1,
                 std::nullopt, 4, 3);
  }
  history_.CullAcknowledgedFrames(10);
  EXPECT_EQ(history_.StoredCount(), 2u);
  EXPECT_EQ(history_.start_sequence_number(), 103);
  ASSERT_TRUE(history_.GetPacketState(103).has_value());
  EXPECT_EQ(history_.GetPacketState(103)->frame_id, 11);
}

TEST_F(RtpPacketHistoryTest, ResendStatistics) {
  history_.SetStorePacketsStatus(1, 100, false);
  int32_t span = -1;
  int32_t count = -1;
  history_.GetResendStatistics(10000, &span, &count);
  EXPECT_EQ(span, 0);
  EXPECT_EQ(count, 0);
  history_.SetRtt(10);
  history_.Put(HistoryPacket(5), 0, std::nullopt, 4, 3);
  PutAllowed(6);
  ASSERT_TRUE(Send(6));
  clock_.AdvanceMs(40);
  ASSERT_TRUE(Send(6));
  clock_.AdvanceMs(40);
  ASSERT_TRUE(Send(6));
  history_.MarkPacketAcked(6);
  history_.CullAcknowledgedFrames(4095);  // Frameless packets count as 4095.
  history_.GetResendStatistics(10000, &span, &count);
  EXPECT_EQ(span, 80);
  EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace nbr
