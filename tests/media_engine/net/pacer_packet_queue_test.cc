#include "media_engine/net/pacer_packet_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace nbr {
namespace {

QueuedPacket QueueTestPacket(uint64_t key,
                             uint16_t seq,
                             uint64_t octets,
                             int64_t enqueue_ms,
                             uint64_t order,
                             int32_t priority = 1,
                             bool retransmission = false) {
  QueuedPacket packet;
  packet.priority = priority;
  packet.stream_key = key;
  packet.sequence_number = seq;
  packet.octets = octets;
  packet.enqueue_time_ms = enqueue_ms;
  packet.enqueue_order = order;
  packet.retransmission = retransmission;
  return packet;
}

// Pops everything and returns (key, sequence number) in order of service.
std::vector<std::pair<uint64_t, uint16_t>> QueueDrain(PacerPacketQueue& queue) {
  std::vector<std::pair<uint64_t, uint16_t>> order;
  while (!queue.Empty()) {
    const QueuedPacket& packet = queue.BeginPop();
    order.emplace_back(packet.stream_key, packet.sequence_number);
    queue.FinalizePop();
  }
  return order;
}

TEST(PacerPacketQueueTest, StreamWithFewerOctetsGoesFirst) {
  PacerPacketQueue queue(0);
  uint64_t order = 0;
  // A sends 3000 octets, B 1000.
  for (int i = 0; i < 3; ++i)
    queue.Push(QueueTestPacket(1, i, 1000, 0, order++));
  queue.Push(QueueTestPacket(2, 0, 1000, 0, order++));
  QueueDrain(queue);
  EXPECT_EQ(queue.StreamOctets(1), 3000u);
  EXPECT_EQ(queue.StreamOctets(2), 1000u);
  queue.Push(QueueTestPacket(1, 10, 100, 0, order++));
  queue.Push(QueueTestPacket(2, 10, 100, 0, order++));
  const auto served = QueueDrain(queue);
  ASSERT_EQ(served.size(), 2u);
  EXPECT_EQ(served[0].first, 2u);
  // Lifted to 1400 behind the leader.
  EXPECT_EQ(queue.StreamOctets(2), 1600u);
}

TEST(PacerPacketQueueTest, RoundRobinBetweenEqualStreams) {
  PacerPacketQueue queue(0);
  uint64_t order = 0;
  for (uint16_t i = 0; i < 4; ++i)
    queue.Push(QueueTestPacket(7, i, 500, 0, order++));
  for (uint16_t i = 0; i < 4; ++i)
    queue.Push(QueueTestPacket(9, i, 500, 0, order++));
  const auto served = QueueDrain(queue);
  const std::vector<std::pair<uint64_t, uint16_t>> expected = {
      {7, 0}, {9, 0}, {7, 1}, {9, 1}, {7, 2}, {9, 2}, {7, 3}, {9, 3}};
  EXPECT_EQ(served, expected);
}

TEST(PacerPacketQueueTest, LateStreamStartsAtMostLeadBehindLeader) {
  PacerPacketQueue queue(0);
  uint64_t order = 0;
  for (uint16_t i = 0; i < 5; ++i)
    queue.Push(QueueTestPacket(1, i, 1000, 0, order++));
  QueueDrain(queue);
  ASSERT_EQ(queue.max_octets(), 5000u);
  queue.Push(QueueTestPacket(2, 0, 100, 0, order++));
  QueueDrain(queue);
  EXPECT_EQ(queue.StreamOctets(2), 3600u);
  // It now gets only its share: the leader is 1400 ahead.
  queue.Push(QueueTestPacket(1, 9, 1000, 0, order++));
  for (uint16_t i = 1; i < 4; ++i)
    queue.Push(QueueTestPacket(2, i, 600, 0, order++));
  const auto served = QueueDrain(queue);
  const std::vector<std::pair<uint64_t, uint16_t>> expected = {
      {2, 1}, {2, 2}, {2, 3}, {1, 9}};
  EXPECT_EQ(served, expected);
}

TEST(PacerPacketQueueTest, PriorityAndRetransmissionOrderWithinStream) {
  PacerPacketQueue queue(0);
  queue.Push(QueueTestPacket(1, 1, 100, 0, 0, 2));
  queue.Push(QueueTestPacket(1, 2, 100, 0, 1, 2));
  queue.Push(QueueTestPacket(1, 3, 100, 0, 2, 2, true));
  // A stream of priority 1 would come first, until stream 1 gets a
  // priority-0 packet.
  queue.Push(QueueTestPacket(5, 1, 100, 0, 3, 1));
  queue.Push(QueueTestPacket(1, 4, 100, 0, 4, 0));
  const auto served = QueueDrain(queue);
  const std::vector<std::pair<uint64_t, uint16_t>> expected = {
      {1, 4}, {5, 1}, {1, 3}, {1, 1}, {1, 2}};
  EXPECT_EQ(served, expected);
}

TEST(PacerPacketQueueTest, QueueAndPauseTimeSums) {
  PacerPacketQueue queue(1000);
  queue.Push(QueueTestPacket(1, 0, 100, 1000, 0));
  queue.Push(QueueTestPacket(1, 1, 100, 1000, 1));
  queue.UpdateQueueTime(1300);
  EXPECT_EQ(queue.queue_time_sum_ms(), 600);
  EXPECT_EQ(queue.AverageQueueTimeMs(), 300);
  queue.SetPauseState(true, 1300);
  queue.UpdateQueueTime(1600);
  EXPECT_EQ(queue.pause_time_sum_ms(), 300);
  EXPECT_EQ(queue.queue_time_sum_ms(), 600);
  queue.SetPauseState(false, 1600);
  // A packet queued after the pause; the oldest time stays unadjusted.
  queue.Push(QueueTestPacket(2, 0, 100, 1700, 2));
  EXPECT_EQ(queue.OldestEnqueueTimeMs(), 1000);
  EXPECT_EQ(queue.queue_time_sum_ms(), 800);
  queue.UpdateQueueTime(1800);
  EXPECT_EQ(queue.queue_time_sum_ms(), 1100);
  // Each pop removes exactly the time that packet waited unpaused.
  queue.BeginPop();
  queue.FinalizePop();  // waited 500
  EXPECT_EQ(queue.queue_time_sum_ms(), 600);
  queue.BeginPop();
  queue.FinalizePop();
  queue.BeginPop();
  queue.FinalizePop();
  EXPECT_EQ(queue.queue_time_sum_ms(), 0);
  EXPECT_EQ(queue.AverageQueueTimeMs(), 0);
  EXPECT_EQ(queue.OldestEnqueueTimeMs(), 0);
}

TEST(PacerPacketQueueTest, CancelPopRestoresEverything) {
  PacerPacketQueue queue(0);
  queue.Push(QueueTestPacket(1, 0, 300, 0, 0));
  queue.Push(QueueTestPacket(2, 0, 200, 5, 1));
  queue.UpdateQueueTime(20);
  const int64_t sum = queue.queue_time_sum_ms();
  const QueuedPacket first = queue.BeginPop();
  queue.CancelPop();
  EXPECT_EQ(queue.SizeInPackets(), 2u);
  EXPECT_EQ(queue.SizeInOctets(), 500u);
  EXPECT_EQ(queue.queue_time_sum_ms(), sum);
  EXPECT_EQ(queue.OldestEnqueueTimeMs(), 0);
  const QueuedPacket again = queue.BeginPop();
  EXPECT_EQ(again.stream_key, first.stream_key);
  EXPECT_EQ(again.sequence_number, first.sequence_number);
  queue.FinalizePop();
  EXPECT_EQ(queue.SizeInPackets(), 1u);
  EXPECT_EQ(queue.SizeInOctets(), 200u);
}

TEST(PacerPacketQueueTest, FullWidthStreamKeys) {
  PacerPacketQueue queue(0);
  const uint64_t high = 0xffffffff00000001ull;
  queue.Push(QueueTestPacket(high, 1, 100, 0, 0));
  queue.Push(QueueTestPacket(1, 1, 100, 0, 1));
  const auto served = QueueDrain(queue);
  ASSERT_EQ(served.size(), 2u);
  EXPECT_EQ(served[0].first, high);
  EXPECT_EQ(queue.StreamOctets(high), 100u);
}

}  // namespace
}  // namespace nbr
