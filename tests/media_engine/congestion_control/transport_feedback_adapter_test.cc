#include "media_engine/congestion_control/transport_feedback_adapter.h"

#include <thread>

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace transport_feedback_adapter_test {

class AdapterFixture : public ::testing::Test {
 protected:
  AdapterFixture() : adapter_(CongestionControlConfig()) {}

  void SendPacket(uint16_t seq, int64_t send_ms, uint64_t size) {
    adapter_.RegisterPacket(1, seq, size, PacingInfo(), send_ms * 1000, 0, 0,
                            4);
    rtc::SentPacket notice(seq, send_ms);
    last_report_ = adapter_.HandleSentPacket(notice);
  }

  static TransportFeedbackView Feedback(
      uint16_t base_seq,
      int64_t base_time_us,
      std::vector<std::pair<uint16_t, int16_t>> received) {
    TransportFeedbackView view;
    view.base_sequence_number = base_seq;
    view.base_time_us = base_time_us;
    uint16_t count = 0;
    for (const auto& p : received) {
      view.received_packets.push_back({p.first, p.second});
      count = static_cast<uint16_t>(p.first - base_seq + 1);
    }
    view.packet_status_count = count;
    return view;
  }

  TransportFeedbackAdapter adapter_;
  std::optional<SentPacketReport> last_report_;
};

TEST_F(AdapterFixture, SentPacketReport) {
  SendPacket(1, 100, 1200);
  ASSERT_TRUE(last_report_);
  EXPECT_EQ(last_report_->send_time, 100000);
  EXPECT_EQ(last_report_->size, 1200);
  EXPECT_EQ(last_report_->octets_in_flight, 1200);
  EXPECT_EQ(last_report_->packet_type, 4);
  EXPECT_EQ(last_report_->pacing_info, PacingInfo());
  rtc::SentPacket unknown(77, 100);
  EXPECT_FALSE(adapter_.HandleSentPacket(unknown));
}

TEST_F(AdapterFixture, UntrackedNoticeAddsOctetsOnlyForAllocation) {
  adapter_.RegisterPacket(1, 1, 1000, PacingInfo(), 0, 0, 0, 4);
  rtc::PacketInfo info;
  info.included_in_allocation = true;
  info.packet_size_octets = 300;
  EXPECT_FALSE(adapter_.HandleSentPacket(rtc::SentPacket(-1, 5, info)));
  info.included_in_allocation = false;
  EXPECT_FALSE(adapter_.HandleSentPacket(rtc::SentPacket(-1, 6, info)));
  auto report = adapter_.HandleSentPacket(rtc::SentPacket(1, 7));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->unacknowledged_octets, 300);
}

TEST_F(AdapterFixture, TimeBaseFollowsBaseTimeAndItsWrap) {
  SendPacket(1, 0, 100);
  SendPacket(2, 0, 100);
  SendPacket(3, 0, 100);
  adapter_.HandleFeedback(Feedback(1, 0, {{1, 0}}), 5000000);
  EXPECT_EQ(adapter_.current_offset_ms(), 5000);
  adapter_.HandleFeedback(Feedback(2, 64000, {{2, 0}}), 6000000);
  EXPECT_EQ(adapter_.current_offset_ms(), 5064);
  // Across the 24-bit wrap the offset moves by the small true difference.
  TransportFeedbackAdapter wrap_adapter{CongestionControlConfig()};
  const int64_t last = TransportFeedbackAdapter::kBaseTimeWrapUs - 64000;
  wrap_adapter.HandleFeedback(Feedback(1, last, {{1, 0}}), 5000000);
  wrap_adapter.HandleFeedback(Feedback(2, 64000, {{2, 0}}), 5100000);
  EXPECT_EQ(wrap_adapter.current_offset_ms(), 5128);
}

TEST_F(AdapterFixture, NegativeTimeBaseIsReset) {
  test::LogCapture logs;
  adapter_.HandleFeedback(Feedback(1, 10000000, {{1, 0}}), 1000000);
  adapter_.HandleFeedback(Feedback(2, 0, {{2, 0}}), 3000000);
  EXPECT_TRUE(logs.Contains("current_offset_ms_ < 0 ! reset it"));
  EXPECT_EQ(adapter_.current_offset_ms(), 3000);
}

TEST_F(AdapterFixture, LostPacketsAndMisses) {
  test::LogCapture logs;
  SendPacket(10, 100, 500);
  SendPacket(11, 101, 500);
  SendPacket(12, 102, 500);
  // Deltas of 4 and 8 ticks give arrival offsets of 1 ms and 3 ms.
  auto report =
      adapter_.HandleFeedback(Feedback(10, 0, {{10, 4}, {12, 8}}), 2000000);
  ASSERT_TRUE(report);
  auto records = adapter_.last_feedback_records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].arrival_time_ms, 2001);
  EXPECT_EQ(records[1].arrival_time_ms, -1);
  EXPECT_EQ(records[2].arrival_time_ms, 2003);
  ASSERT_EQ(report->packet_results.size(), 3u);
  // The lost one sorts first.
  EXPECT_EQ(report->packet_results[0].receive_time, kCcPlusInfinity);
  EXPECT_EQ(report->packet_results[1].receive_time, 2001000);
  EXPECT_EQ(report->octets_in_flight, 0);
  EXPECT_EQ(report->prior_octets_in_flight, 1500);
  EXPECT_EQ(report->LostPackets().size(), 1u);

  adapter_.HandleFeedback(Feedback(20, 64000, {{20, 0}}), 2100000);
  EXPECT_TRUE(logs.Contains("Failed to lookup send time for 1 packet. "));
  adapter_.HandleFeedback(Feedback(30, 128000, {{31, 0}}), 2200000);
  EXPECT_TRUE(logs.Contains("Failed to lookup send time for 2 packets. "));
}

// The RTCP packet as it comes off the wire: built by the receiving side,
// parsed from its octets, handed in directly.
TEST_F(AdapterFixture, WireFeedbackPacketGivesTheViewsReport) {
  SendPacket(65534, 100, 500);
  SendPacket(65535, 101, 500);
  SendPacket(0, 102, 500);
  SendPacket(1, 103, 500);
  TransportFeedback built;
  const int64_t base_time_us = 64000 * 3;
  built.SetBase(65534, base_time_us);
  ASSERT_TRUE(built.AddReceivedPacket(65534, base_time_us + 1000));
  ASSERT_TRUE(built.AddReceivedPacket(0, base_time_us + 500));      // reordered
  ASSERT_TRUE(built.AddReceivedPacket(1, base_time_us + 8000000));  // large
  const rtc::CopyOnWriteBuffer octets = built.BuildBuffer();
  std::unique_ptr<TransportFeedback> parsed =
      TransportFeedback::ParseFromBuffer(octets.data(), octets.size());
  ASSERT_TRUE(parsed);

  const TransportFeedbackView view = ToTransportFeedbackView(*parsed);
  EXPECT_EQ(view.base_sequence_number, 65534);
  EXPECT_EQ(view.packet_status_count, 4);
  EXPECT_EQ(view.base_time_us, base_time_us);
  ASSERT_EQ(view.received_packets.size(), 3u);
  const int16_t expected_ticks[] = {4, -2, 31998};
  const uint16_t expected_sequences[] = {65534, 0, 1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(view.received_packets[i].sequence_number, expected_sequences[i]);
    EXPECT_EQ(view.received_packets[i].delta_ticks, expected_ticks[i]);
  }

  auto report = adapter_.HandleFeedback(*parsed, 5000000);
  ASSERT_TRUE(report);
  auto records = adapter_.last_feedback_records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].arrival_time_ms, 5001);
  EXPECT_EQ(records[1].arrival_time_ms, -1);
  EXPECT_EQ(records[2].arrival_time_ms, 5000);  // 0.5 ms rounds up
  EXPECT_EQ(records[3].arrival_time_ms, 13000);
  EXPECT_EQ(report->LostPackets().size(), 1u);
}

TEST_F(AdapterFixture, EmptyFeedbackYieldsNoReport) {
  test::LogCapture logs;
  TransportFeedbackView empty;
  EXPECT_FALSE(adapter_.HandleFeedback(empty, 1000000));
  EXPECT_TRUE(logs.Contains("Empty transport feedback packet received."));
}

TEST_F(AdapterFixture, DeliveryRateExample) {
  SendPacket(1, 1000, 500);
  auto first = adapter_.HandleFeedback(Feedback(1, 0, {{1, 0}}), 2000000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->delivery_rate_kbps, 0);
  // Sent after the first feedback: stamped with packet 1 (send 1000, arrival
  // 2000).
  SendPacket(2, 1050, 500);
  SendPacket(3, 1080, 500);
  SendPacket(4, 1100, 500);
  // Packet 2 is not covered (no feedback), 3 and 4 arrive at 2104 and 2120.
  auto second =
      adapter_.HandleFeedback(Feedback(3, 64000, {{3, 160}, {4, 64}}), 2200000);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->delivery_rate_kbps, 100);
  EXPECT_EQ(second->sending_rate_kbps, 120);
  EXPECT_FLOAT_EQ(second->loss_ratio, 0.0f);
}

TEST_F(AdapterFixture, LongHistoryKeepsRecordsLonger) {
  adapter_.SetLongHistory(true);
  SendPacket(1, 0, 500);
  adapter_.ExpireOlderThan(15000);
  auto report = adapter_.HandleFeedback(Feedback(1, 0, {{1, 0}}), 16000000);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->packet_results.size(), 1u);
  adapter_.SetLongHistory(false);
  SendPacket(2, 0, 500);
  adapter_.ExpireOlderThan(15000);
  report = adapter_.HandleFeedback(Feedback(2, 64000, {{2, 0}}), 16100000);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->packet_results.empty());
  EXPECT_EQ(report->arrival_times_without_send_record.size(), 1u);
}

// The sending path and the RTCP path run on different threads and meet at
// the adapter's lock.
TEST(TransportFeedbackAdapterThreadTest, SendingAndFeedbackThreads) {
  TransportFeedbackAdapter adapter{CongestionControlConfig()};
  constexpr int kPackets = 3000;
  std::thread sender([&adapter] {
    for (int i = 1; i <= kPackets; ++i) {
      const uint16_t seq = static_cast<uint16_t>(i);
      adapter.RegisterPacket(1, seq, 1000, PacingInfo(), i * 1000, 0, 0, 4);
      adapter.HandleSentPacket(rtc::SentPacket(seq, i));
    }
  });
  std::thread feedback([&adapter] {
    for (int round = 0; round < 300; ++round) {
      TransportFeedbackView view;
      view.base_sequence_number = static_cast<uint16_t>(round * 10 + 1);
      view.base_time_us = round * 64000;
      view.packet_status_count = 10;
      for (int i = 0; i < 10; ++i)
        view.received_packets.push_back(
            {static_cast<uint16_t>(round * 10 + 1 + i), 4});
      adapter.HandleFeedback(view, 1000000 + round * 10000);
    }
  });
  sender.join();
  feedback.join();
  TransportFeedbackView last;
  last.base_sequence_number = 1;
  last.base_time_us = 300 * 64000;
  last.packet_status_count = kPackets;
  last.received_packets.push_back({kPackets, 0});
  auto report = adapter.HandleFeedback(last, 5000000);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->octets_in_flight, 0);
}

}  // namespace transport_feedback_adapter_test
}  // namespace nbr
