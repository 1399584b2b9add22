#include "media_engine/congestion_control/remote_estimator_proxy.h"

#include <memory>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/transport/rtp_transport.h"
#include "tests/media_engine/congestion_control/cc_test_clock.h"

namespace nbr {
namespace {

class RepSender : public TransportFeedbackSenderInterface {
 public:
  void SendTransportFeedback(TransportFeedback* packet) override {
    packets.push_back(*packet);
  }
  std::vector<TransportFeedback> packets;
};

class RepTransport : public vexo::RtpTransport {
 public:
  RepTransport() : vexo::RtpTransport(true) {}
  size_t waiting_ssrc_count() const override { return waiting; }
  size_t waiting = 0;
};

RtpHeaderRecord RepHeader(uint16_t transport_seq, uint32_t ssrc = 0x1234) {
  RtpHeaderRecord header;
  header.ssrc = ssrc;
  header.has_transport_sequence_number = true;
  header.transport_sequence_number = transport_seq;
  return header;
}

class RemoteEstimatorProxyTest : public ::testing::Test {
 protected:
  RemoteEstimatorProxyTest()
      : clock_(std::make_shared<cc_test::CcTestClock>()),
        proxy_(std::make_unique<RemoteEstimatorProxy>(clock_)) {}
  ~RemoteEstimatorProxyTest() override {
    RemoteEstimatorProxy::SetFeedbackIntervalDefaults(100, 1.0f);
  }

  // A packet arriving now.
  void Arrive(uint16_t seq) {
    proxy_->IncomingPacket(clock_->NowMs(), RepHeader(seq), true, &sender_);
  }
  // Lets the feedback interval pass and has a packet trigger the build.
  void ArriveAfterInterval(uint16_t seq, int64_t ms = 101) {
    clock_->AdvanceMs(ms);
    Arrive(seq);
  }

  std::shared_ptr<cc_test::CcTestClock> clock_;
  std::unique_ptr<RemoteEstimatorProxy> proxy_;
  RepSender sender_;
};

TEST_F(RemoteEstimatorProxyTest, FeedbackReportsArrivalsFromWindowStart) {
  const int64_t t0 = clock_->NowMs();
  Arrive(100);
  EXPECT_EQ(proxy_->window_start(), 100);
  clock_->AdvanceMs(10);
  Arrive(102);                           // 101 is missing.
  EXPECT_TRUE(sender_.packets.empty());  // The interval has not passed.
  ArriveAfterInterval(103);
  ASSERT_EQ(sender_.packets.size(), 1u);
  const TransportFeedback& fb = sender_.packets[0];
  EXPECT_EQ(fb.BaseSequence(), 100);
  EXPECT_EQ(fb.PacketStatusCount(), 4);
  EXPECT_EQ(fb.media_ssrc(), 0x1234u);
  EXPECT_EQ(fb.FeedbackCount(), 0);
  ASSERT_EQ(fb.ReceivedPackets().size(), 3u);
  // The reference time is the first arrival in 64 ms units; the first
  // delta carries the rest.
  EXPECT_EQ(fb.BaseTimeUs() + fb.ReceivedPackets()[0].delta_us(), t0 * 1000);
  EXPECT_EQ(fb.ReceivedPackets()[1].sequence_number, 102);
  EXPECT_EQ(fb.ReceivedPackets()[1].delta_us(), 10000);
  EXPECT_EQ(fb.ReceivedPackets()[2].delta_us(), 101000);
  EXPECT_EQ(proxy_->window_start(), 104);
}

TEST_F(RemoteEstimatorProxyTest, UnwrapsAcrossTheSequenceWrap) {
  Arrive(65534);
  Arrive(65535);
  Arrive(0);
  clock_->AdvanceMs(1);
  Arrive(65533);  // Late: moves the window start back.
  EXPECT_EQ(proxy_->window_start(), 65533);
  ArriveAfterInterval(1);
  ASSERT_EQ(sender_.packets.size(), 1u);
  const TransportFeedback& fb = sender_.packets[0];
  EXPECT_EQ(fb.BaseSequence(), 65533);
  ASSERT_EQ(fb.ReceivedPackets().size(), 5u);
  EXPECT_EQ(fb.ReceivedPackets()[3].sequence_number, 0);
  EXPECT_EQ(fb.ReceivedPackets()[4].sequence_number, 1);
  EXPECT_EQ(proxy_->window_start(), 65538);  // 1 unwrapped to 65537.
}

TEST_F(RemoteEstimatorProxyTest, LateArrivalInsideWindowIsReportedNext) {
  Arrive(10);
  ArriveAfterInterval(12);
  ASSERT_EQ(sender_.packets.size(), 1u);
  Arrive(11);  // Before the window start now: reported again with 11.
  ArriveAfterInterval(13);
  ASSERT_EQ(sender_.packets.size(), 2u);
  EXPECT_EQ(sender_.packets[1].BaseSequence(), 11);
  EXPECT_EQ(sender_.packets[1].ReceivedPackets().size(), 3u);
  EXPECT_EQ(sender_.packets[1].FeedbackCount(), 1);
}

TEST_F(RemoteEstimatorProxyTest, DuplicateKeepsFirstArrival) {
  Arrive(5);
  clock_->AdvanceMs(30);
  Arrive(6);
  clock_->AdvanceMs(30);
  Arrive(5);
  ArriveAfterInterval(7);
  ASSERT_EQ(sender_.packets.size(), 1u);
  ASSERT_EQ(sender_.packets[0].ReceivedPackets().size(), 3u);
  EXPECT_EQ(sender_.packets[0].ReceivedPackets()[1].delta_us(), 30000);
}

TEST_F(RemoteEstimatorProxyTest, FarJumpIsSkippedAndTenResetTheProxy) {
  Arrive(100);
  ArriveAfterInterval(101);
  ASSERT_EQ(sender_.packets.size(), 1u);
  for (int i = 1; i <= 10; ++i) {
    Arrive(static_cast<uint16_t>(100 + 40000));
    EXPECT_EQ(proxy_->jump_count(), i);
  }
  EXPECT_EQ(proxy_->recorded_count(), 2u);  // None of them recorded.
  // The next packet resets the proxy first, then starts a new window; with
  // the last process time gone it is reported at once, from count 0.
  Arrive(7000);
  EXPECT_EQ(proxy_->jump_count(), 0);
  ASSERT_EQ(sender_.packets.size(), 2u);
  EXPECT_EQ(sender_.packets[1].BaseSequence(), 7000);
  EXPECT_EQ(sender_.packets[1].FeedbackCount(), 0);
  EXPECT_EQ(sender_.packets[1].ReceivedPackets().size(), 1u);
}

TEST_F(RemoteEstimatorProxyTest, NearJumpIsRecordedAndCountedOnce) {
  Arrive(100);
  Arrive(6100);  // 6000 ahead: recorded, counted.
  EXPECT_EQ(proxy_->jump_count(), 1);
  EXPECT_EQ(proxy_->recorded_count(), 2u);
  Arrive(6200);
  EXPECT_EQ(proxy_->jump_count(), 2);
  Arrive(5100);  // Within 5000 of the window start: cleared.
  EXPECT_EQ(proxy_->jump_count(), 0);
  EXPECT_EQ(proxy_->recorded_count(), 4u);
  ArriveAfterInterval(5101);
  ASSERT_EQ(sender_.packets.size(), 1u);
  EXPECT_EQ(sender_.packets[0].BaseSequence(), 100);
  EXPECT_EQ(sender_.packets[0].PacketStatusCount(), 6101);
  EXPECT_EQ(sender_.packets[0].ReceivedPackets().size(), 5u);
}

TEST_F(RemoteEstimatorProxyTest, MissingExtensionAndBadTimeAreNotRecorded) {
  RtpHeaderRecord header = RepHeader(1);
  header.has_transport_sequence_number = false;
  proxy_->IncomingPacket(clock_->NowMs(), header, true, &sender_);
  EXPECT_EQ(proxy_->window_start(), -1);
  proxy_->IncomingPacket(-1, RepHeader(1), true, &sender_);
  proxy_->IncomingPacket(RemoteEstimatorProxy::kMaxArrivalTimeMs + 1,
                         RepHeader(1), true, &sender_);
  EXPECT_EQ(proxy_->recorded_count(), 0u);
  proxy_->IncomingPacket(RemoteEstimatorProxy::kMaxArrivalTimeMs, RepHeader(1),
                         true, &sender_);
  EXPECT_EQ(proxy_->recorded_count(), 1u);
}

TEST_F(RemoteEstimatorProxyTest, ReportedArrivalsAreForgottenAfter500Ms) {
  Arrive(1);
  ArriveAfterInterval(2);
  ASSERT_EQ(sender_.packets.size(), 1u);
  clock_->AdvanceMs(398);
  Arrive(3);  // 1 is 499 ms old: kept. 3 is reported at once.
  EXPECT_EQ(proxy_->recorded_count(), 3u);
  EXPECT_EQ(sender_.packets.size(), 2u);
  clock_->AdvanceMs(1);
  Arrive(4);  // 1 is 500 ms old: gone; 2 (399 ms) stops the cleanup.
  EXPECT_EQ(proxy_->recorded_count(), 3u);
}

TEST_F(RemoteEstimatorProxyTest, IntervalFactorStretchesTheInterval) {
  RemoteEstimatorProxy::SetFeedbackIntervalDefaults(100, 1.5f);
  proxy_ = std::make_unique<RemoteEstimatorProxy>(clock_);
  proxy_->UpdateIntervalFactor(clock_->NowMs(), true);
  EXPECT_FLOAT_EQ(proxy_->interval_factor(), 1.5f);
  ArriveAfterInterval(1, 150);
  EXPECT_TRUE(sender_.packets.empty());
  ArriveAfterInterval(2, 1);
  EXPECT_EQ(sender_.packets.size(), 1u);
}

TEST_F(RemoteEstimatorProxyTest, IntervalFactorHoldsFor3000Ms) {
  RemoteEstimatorProxy::SetFeedbackIntervalDefaults(100, 2.0f);
  proxy_->UpdateIntervalFactor(10000, true);
  proxy_->UpdateIntervalFactor(13000, false);
  EXPECT_FLOAT_EQ(proxy_->interval_factor(), 2.0f);
  proxy_->UpdateIntervalFactor(13001, false);
  EXPECT_FLOAT_EQ(proxy_->interval_factor(), 1.0f);
  proxy_->UpdateIntervalFactor(13002, false);  // Never set: stays 1.0.
  EXPECT_FLOAT_EQ(proxy_->interval_factor(), 1.0f);
}

TEST_F(RemoteEstimatorProxyTest, FeedbackCountWrapsFrom255To0) {
  for (int i = 0; i < 257; ++i)
    ArriveAfterInterval(static_cast<uint16_t>(i));
  ASSERT_EQ(sender_.packets.size(), 257u);
  EXPECT_EQ(sender_.packets[255].FeedbackCount(), 255);
  EXPECT_EQ(sender_.packets[256].FeedbackCount(), 0);
}

TEST_F(RemoteEstimatorProxyTest, WaitingStreamsHoldFeedbackBack) {
  RepTransport transport;
  transport.waiting = 1;
  proxy_ = std::make_unique<RemoteEstimatorProxy>(clock_, &transport);
  ArriveAfterInterval(1);
  ArriveAfterInterval(2);
  EXPECT_TRUE(sender_.packets.empty());
  transport.waiting = 0;
  Arrive(3);
  ASSERT_EQ(sender_.packets.size(), 1u);
  EXPECT_EQ(sender_.packets[0].ReceivedPackets().size(), 3u);
}

// Two nodes' task queues feed one shared proxy while a third thread changes
// the process-wide defaults and the factor, as playing nodes do.
TEST(SharedRemoteEstimatorProxiesTest, ConcurrentUseOfSharedProxy) {
  auto clock = std::make_shared<cc_test::CcTestClock>();
  SharedRemoteEstimatorProxies registry(clock);
  RepTransport transport;
  std::shared_ptr<RemoteEstimatorProxy> proxy =
      registry.AcquireSharedProxy(1, &transport);
  RepSender senders[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        clock->AdvanceMs(1);
        proxy->IncomingPacket(clock->NowMs(),
                              RepHeader(static_cast<uint16_t>(i * 2 + t)),
                              t == 0, &senders[t]);
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 500; ++i) {
      RemoteEstimatorProxy::SetFeedbackIntervalDefaults(100 + i % 3, 1.5f);
      proxy->UpdateIntervalFactor(clock->NowMs(), i % 2 == 0);
      registry.AcquireSharedProxy(2, &transport);
      registry.ReleaseSharedProxy(2, &transport);
    }
  });
  for (std::thread& thread : threads)
    thread.join();
  RemoteEstimatorProxy::SetFeedbackIntervalDefaults(100, 1.0f);
  size_t reported = 0;
  for (const RepSender& sender : senders) {
    for (const TransportFeedback& fb : sender.packets)
      reported += fb.ReceivedPackets().size();
  }
  EXPECT_GT(reported, 0u);
  EXPECT_EQ(proxy->jump_count(), 0);
  EXPECT_EQ(registry.size(), 1u);
}

TEST(SharedRemoteEstimatorProxiesTest, OneProxyPerTransport) {
  auto clock = std::make_shared<cc_test::CcTestClock>();
  SharedRemoteEstimatorProxies registry(clock);
  RepTransport a;
  RepTransport b;
  std::shared_ptr<RemoteEstimatorProxy> a1 = registry.AcquireSharedProxy(1, &a);
  std::shared_ptr<RemoteEstimatorProxy> a2 = registry.AcquireSharedProxy(2, &a);
  std::shared_ptr<RemoteEstimatorProxy> b3 = registry.AcquireSharedProxy(3, &b);
  EXPECT_EQ(a1, a2);
  EXPECT_NE(a1, b3);
  EXPECT_EQ(a1->transport(), &a);
  EXPECT_EQ(registry.size(), 2u);
  registry.ReleaseSharedProxy(1, &a);
  EXPECT_EQ(registry.size(), 2u);
  registry.ReleaseSharedProxy(2, &a);
  EXPECT_EQ(registry.size(), 1u);
  EXPECT_TRUE(a1->HasNoPipelines());  // Still alive through the reference.
  std::shared_ptr<RemoteEstimatorProxy> fresh =
      registry.AcquireSharedProxy(4, &a);
  EXPECT_NE(fresh, a1);
  EXPECT_FALSE(fresh->HasNoPipelines());
  registry.ReleaseSharedProxy(9, &b);  // Unknown pipeline: nothing changes.
  EXPECT_EQ(registry.size(), 2u);
}

}  // namespace
}  // namespace nbr
