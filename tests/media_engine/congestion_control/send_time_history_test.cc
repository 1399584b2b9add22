#include "media_engine/congestion_control/send_time_history.h"

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace send_time_history_test {

SentPacketRecord Packet(uint16_t seq, int64_t created_ms, uint64_t size) {
  return SentPacketRecord(created_ms, seq, size, 0, 0, PacingInfo(), 0, 0, 0);
}

TEST(SendTimeHistoryTest, UnwrapsAcrossTheWrap) {
  SendTimeHistory history(10000);
  history.Insert(Packet(65535, 0, 100), 0);
  history.Insert(Packet(0, 0, 100), 0);
  auto record = history.Lookup(0);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->unwrapped_sequence_number, 65536);
  EXPECT_EQ(history.Lookup(65535)->unwrapped_sequence_number, 65535);
}

TEST(SendTimeHistoryTest, FirstNumberTakenAsIsAndBackwardWrapStaysPositive) {
  SendTimeHistory history(10000);
  history.Insert(Packet(10, 0, 100), 0);
  // 65530 is "older" than 10 but unwrapping below 0 is not allowed.
  history.Insert(Packet(65530, 0, 100), 0);
  EXPECT_EQ(history.Lookup(65530)->unwrapped_sequence_number, 65530);
}

TEST(SendTimeHistoryTest, DuplicateInsertKeepsOldRecord) {
  SendTimeHistory history(10000);
  history.Insert(Packet(5, 0, 100), 0);
  history.Insert(Packet(5, 0, 999), 0);
  EXPECT_EQ(history.Lookup(5)->payload_size, 100u);
}

TEST(SendTimeHistoryTest, InFlightFollowsSendsAndFeedback) {
  SendTimeHistory history(10000);
  for (uint16_t seq = 1; seq <= 3; ++seq)
    history.Insert(Packet(seq, 0, 100), 0);
  EXPECT_EQ(history.InFlightOctets(0, 0), 0u);
  EXPECT_TRUE(history.MarkSent(1, 10, DeliveryStamp()));
  EXPECT_TRUE(history.MarkSent(2, 11, DeliveryStamp()));
  EXPECT_TRUE(history.MarkSent(3, 12, DeliveryStamp()));
  // A second send of the same packet is not counted twice but updates the
  // send time.
  DeliveryStamp stamp{7, 1, 2};
  EXPECT_TRUE(history.MarkSent(3, 13, stamp));
  EXPECT_EQ(history.InFlightOctets(0, 0), 300u);
  EXPECT_EQ(history.Lookup(3)->send_time_ms, 13);
  EXPECT_EQ(history.Lookup(3)->stamp_sequence_number, 7);
  EXPECT_FALSE(history.MarkSent(99, 13, stamp));

  // A lost report takes the packet out of flight like a received one.
  SentPacketRecord lost(-1, 1);
  EXPECT_TRUE(history.ResolveFeedback(&lost, false));
  EXPECT_EQ(history.InFlightOctets(0, 0), 200u);
  EXPECT_EQ(lost.send_time_ms, 10);
  EXPECT_EQ(lost.arrival_time_ms, -1);
  EXPECT_EQ(history.Lookup(1)->arrival_time_ms, -1);
  SentPacketRecord received(50, 3);
  EXPECT_TRUE(history.ResolveFeedback(&received, false));
  // The route entry disappears at 0.
  EXPECT_EQ(history.InFlightOctets(0, 0), 0u);
  EXPECT_EQ(history.InFlightOctets(1, 1), 0u);
  EXPECT_EQ(history.Lookup(3)->arrival_time_ms, 50);
}

TEST(SendTimeHistoryTest, UntrackedOctetsGoToTheNextSentPacket) {
  test::LogCapture logs;
  SendTimeHistory history(10000);
  history.Insert(Packet(1, 0, 100), 0);
  history.Insert(Packet(2, 0, 100), 0);
  history.MarkSent(1, 20, DeliveryStamp());
  history.AddUntrackedOctets(40, 10);
  EXPECT_TRUE(
      logs.Contains("ignoring untracked data for out of order packet."));
  history.AddUntrackedOctets(60, 30);
  history.MarkSent(2, 25, DeliveryStamp());
  EXPECT_TRUE(logs.Contains(
      "appending acknowledged data for out of order packet. (Diff: 5 ms.)"));
  EXPECT_EQ(history.Lookup(2)->unacknowledged_octets, 100u);
}

TEST(SendTimeHistoryTest, ExpiryByAgeLimit) {
  for (int64_t limit : {int64_t{10000}, int64_t{20000}}) {
    SendTimeHistory history(limit);
    history.Insert(Packet(1, 0, 100), 0);
    history.MarkSent(1, 0, DeliveryStamp());
    history.ExpireOlderThan(15000);
    EXPECT_EQ(history.Lookup(1).has_value(), limit == 20000);
    EXPECT_EQ(history.InFlightOctets(0, 0), limit == 20000 ? 100u : 0u);
  }
}

TEST(SendTimeHistoryTest, FirstUnackedSendTime) {
  SendTimeHistory history(10000);
  history.Insert(Packet(1, 0, 100), 0);
  history.MarkSent(1, 5, DeliveryStamp());
  EXPECT_FALSE(history.FirstUnackedSendTime());
  SentPacketRecord fb(10, 1);
  history.ResolveFeedback(&fb, false);
  EXPECT_EQ(history.FirstUnackedSendTime(), 5);
  history.ExpireOlderThan(20000);
  EXPECT_FALSE(history.FirstUnackedSendTime());
}

TEST(SendTimeHistoryTest, CountWindowOctets) {
  SendTimeHistory history(10000);
  for (uint16_t seq = 10; seq <= 14; ++seq) {
    history.Insert(Packet(seq, 0, 100 * (seq - 9)), 0);
    history.MarkSent(seq, seq, DeliveryStamp());
  }
  SentPacketRecord r11(40, 11);
  history.ResolveFeedback(&r11, false);
  SentPacketRecord r12(-1, 12);
  history.ResolveFeedback(&r12, false);
  SentPacketRecord r13(41, 13);
  history.ResolveFeedback(&r13, false);
  // Window (10, 14]: 11 and 13 arrived, 12 lost, 14 without feedback.
  auto sums = history.CountWindowOctets(14, 10);
  EXPECT_EQ(sums.arrived, 200u + 400u);
  EXPECT_EQ(sums.lost, 300u);
  EXPECT_EQ(sums.no_feedback, 500u);
  auto none = history.CountWindowOctets(14, 0);
  EXPECT_EQ(none.arrived + none.lost + none.no_feedback, 0u);
  // An end below the start (after a wrap) counts nothing.
  auto wrapped = history.CountWindowOctets(3, 10);
  EXPECT_EQ(wrapped.arrived + wrapped.lost + wrapped.no_feedback, 0u);
}

TEST(SendTimeHistoryTest, LookupStampOfUnknownPacket) {
  SendTimeHistory history(10000);
  DeliveryStamp stamp = history.LookupStamp(42);
  EXPECT_EQ(stamp.sequence_number, 0);
  EXPECT_EQ(stamp.arrival_time_ms, -1);
  EXPECT_EQ(stamp.send_time_ms, 0);
}

TEST(SendTimeHistoryTest, ClearKeepsUnwrapperAndMark) {
  SendTimeHistory history(10000);
  history.Insert(Packet(65535, 0, 100), 0);
  history.MarkSent(65535, 1, DeliveryStamp());
  history.Clear();
  EXPECT_EQ(history.size(), 0u);
  EXPECT_EQ(history.InFlightOctets(0, 0), 0u);
  history.Insert(Packet(1, 0, 100), 0);
  EXPECT_EQ(history.Lookup(1)->unwrapped_sequence_number, 65537);
}

}  // namespace send_time_history_test
}  // namespace nbr
