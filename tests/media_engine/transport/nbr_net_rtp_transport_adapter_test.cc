#include "media_engine/transport/nbr_net_rtp_transport_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/rtc/location.h"
#include "base/rtc/thread.h"
#include "media_engine/transport/rtp_transport.h"

namespace nbr {
namespace {

class AdapterTestSink : public RtpPacketSink {
 public:
  explicit AdapterTestSink(int* deleted = nullptr) : deleted_(deleted) {}
  ~AdapterTestSink() override {
    if (deleted_)
      ++*deleted_;
  }
  void OnRtpPacket(NBRNetRtpPacket) override { ++packets; }
  bool IsReceivePortActive() const override { return true; }
  int packets = 0;

 private:
  int* deleted_;
};

RtpDemuxerCriteria AdapterCriteria(uint32_t ssrc) {
  RtpDemuxerCriteria criteria;
  criteria.ssrcs.insert(ssrc);
  return criteria;
}

TEST(NBRNetRtpTransportAdapterTest, SignalsReachOnlySetCallbacks) {
  vexo::RtpTransport transport(true);
  NBRNetRtpTransportAdapter adapter(&transport, nullptr);
  EXPECT_EQ(adapter.rtp_transport(), &transport);
  rtc::CopyOnWriteBuffer datagram;
  // Before any callback is set the notifications are swallowed.
  transport.SignalRtcpPacketReceived(&datagram, 5);
  transport.SignalPacketSent(rtc::SentPacket(3, 10));
  transport.SignalRtcpDecryptionFailed(1);

  std::vector<int64_t> times;
  std::vector<size_t> id_counts;
  adapter.set_rtcp_received_callback(
      [&](rtc::CopyOnWriteBuffer* packet, int64_t time,
          std::shared_ptr<NBRNetRtpTransportAdapter::PipelineIdSet> ids) {
        EXPECT_EQ(packet, &datagram);
        times.push_back(time);
        id_counts.push_back(ids->size());
      });
  std::vector<int64_t> sent_ids;
  adapter.set_packet_sent_callback(
      [&](const rtc::SentPacket& sent) { sent_ids.push_back(sent.packet_id); });
  int rtcp_failures = 0;
  int rtp_failures = 0;
  adapter.set_rtcp_unprotect_failures_callback(
      [&](int count) { rtcp_failures = count; });
  adapter.set_rtp_unprotect_failures_callback(
      [&](int count) { rtp_failures = count; });

  adapter.AddPipeline(7);
  adapter.AddPipeline(9);
  adapter.AddPipeline(7);
  transport.SignalRtcpPacketReceived(&datagram, 1234);
  adapter.RemovePipeline(9);
  transport.SignalRtcpPacketReceived(&datagram, 1235);
  transport.SignalPacketSent(rtc::SentPacket(42, 10));
  transport.SignalRtcpDecryptionFailed(3);
  transport.SignalRtpDecryptionFailed(4);
  EXPECT_EQ(times, (std::vector<int64_t>{1234, 1235}));
  EXPECT_EQ(id_counts, (std::vector<size_t>{2, 1}));
  EXPECT_EQ(sent_ids, std::vector<int64_t>{42});
  EXPECT_EQ(rtcp_failures, 3);
  EXPECT_EQ(rtp_failures, 4);
}

TEST(NBRNetRtpTransportAdapterTest, DestroyedAdapterLeavesOthersConnected) {
  vexo::RtpTransport transport(true);
  int first_calls = 0;
  int second_calls = 0;
  auto first = std::make_unique<NBRNetRtpTransportAdapter>(&transport, nullptr);
  NBRNetRtpTransportAdapter second(&transport, nullptr);
  first->set_packet_sent_callback(
      [&](const rtc::SentPacket&) { ++first_calls; });
  second.set_packet_sent_callback(
      [&](const rtc::SentPacket&) { ++second_calls; });
  transport.SignalPacketSent(rtc::SentPacket(1, 1));
  first.reset();
  transport.SignalPacketSent(rtc::SentPacket(2, 2));
  EXPECT_EQ(first_calls, 1);
  EXPECT_EQ(second_calls, 2);
}

TEST(NBRNetRtpTransportAdapterTest, SinksAreRegisteredReplacedAndRemoved) {
  vexo::RtpTransport transport(true);
  int deleted = 0;
  {
    NBRNetRtpTransportAdapter adapter(&transport, nullptr);
    auto sink = std::make_unique<AdapterTestSink>(&deleted);
    AdapterTestSink* first = sink.get();
    EXPECT_TRUE(
        adapter.RegisterSink(AdapterCriteria(1111), std::move(sink), 3));
    EXPECT_EQ(transport.demuxer().FindSinkBySsrc(1111), first);

    // A second sink for the same pipeline deletes the first, which the
    // transport no longer references.
    auto replacement = std::make_unique<AdapterTestSink>(&deleted);
    AdapterTestSink* second = replacement.get();
    EXPECT_TRUE(
        adapter.RegisterSink(AdapterCriteria(2222), std::move(replacement), 3));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(adapter.sink_count(), 1u);
    EXPECT_EQ(transport.demuxer().FindSinkBySsrc(1111), nullptr);
    EXPECT_EQ(transport.demuxer().FindSinkBySsrc(2222), second);

    // A conflicting registration is the transport's refusal.
    EXPECT_FALSE(adapter.RegisterSink(
        AdapterCriteria(2222), std::make_unique<AdapterTestSink>(&deleted), 4));

    EXPECT_TRUE(adapter.UnregisterSink(3));
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(transport.demuxer().FindSinkBySsrc(2222), nullptr);
    // No sink: the transport is still asked and refuses.
    EXPECT_FALSE(adapter.UnregisterSink(3));

    EXPECT_TRUE(adapter.RegisterSink(
        AdapterCriteria(3333), std::make_unique<AdapterTestSink>(&deleted), 5));
  }
  // The adapter's end deletes its sinks and unregisters them.
  EXPECT_EQ(deleted, 4);
  EXPECT_EQ(transport.demuxer().FindSinkBySsrc(3333), nullptr);
}

// The peer connection may destroy a transport while engine pipelines are
// still linked to it: the adapter lets go of it and of the sinks its
// demuxer held, and later calls reach nothing.
TEST(NBRNetRtpTransportAdapterTest, TransportDestroyedFirstIsNeverTouched) {
  int deleted = 0;
  auto transport = std::make_unique<vexo::RtpTransport>(true);
  NBRNetRtpTransportAdapter adapter(transport.get(), nullptr);
  EXPECT_TRUE(adapter.RegisterSink(
      AdapterCriteria(1111), std::make_unique<AdapterTestSink>(&deleted), 3));
  transport.reset();
  EXPECT_EQ(adapter.rtp_transport(), nullptr);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(adapter.sink_count(), 0u);
  EXPECT_FALSE(adapter.UnregisterSink(3));
  rtc::CopyOnWriteBuffer packet(12);
  adapter.SendRtpPacket(&packet, rtc::PacketOptions(), 0);
  EXPECT_FALSE(adapter.RegisterSink(
      AdapterCriteria(2222), std::make_unique<AdapterTestSink>(&deleted), 4));
}

TEST(NBRNetRtpTransportAdapterTest, MadeAndDroppedFromAnotherThread) {
  auto thread = rtc::Thread::Create();
  thread->Start();
  std::unique_ptr<vexo::RtpTransport> transport;
  thread->Invoke<void>(RTC_FROM_HERE, [&] {
    transport = std::make_unique<vexo::RtpTransport>(true);
  });
  auto adapter = std::make_unique<NBRNetRtpTransportAdapter>(transport.get(),
                                                             thread.get());
  int sent = 0;
  thread->Invoke<void>(RTC_FROM_HERE, [&] {
    adapter->set_packet_sent_callback([&](const rtc::SentPacket&) { ++sent; });
    transport->SignalPacketSent(rtc::SentPacket(1, 1));
  });
  adapter.reset();
  thread->Invoke<void>(RTC_FROM_HERE, [&] {
    transport->SignalPacketSent(rtc::SentPacket(2, 2));
    transport.reset();
  });
  thread->Stop();
  EXPECT_EQ(sent, 1);
}

}  // namespace
}  // namespace nbr
