#include "pc/rtp_transport.h"

#include <gtest/gtest.h>

#include "media_engine/rtp_rtcp/rtp_extension_type.h"

namespace vexo {
namespace rtp_transport_test {

class FakePacketTransport : public PacketTransport {
 public:
  explicit FakePacketTransport(bool writable) : writable_(writable) {}
  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return writable_; }
  std::optional<NetworkRoute> network_route() const override { return route; }

  void SetWritable(bool writable) {
    writable_ = writable;
    SignalWritableState(this);
    if (writable)
      SignalReadyToSend(this);
  }
  std::optional<NetworkRoute> route;

 private:
  std::string name_ = "fake";
  bool writable_;
};

class Recorder : public rtc::SignalReceiver {
 public:
  void Attach(RtpTransport* t) {
    t->SignalReadyToSend.connect(this, &Recorder::OnReady);
    t->SignalNetworkRouteChanged.connect(this, &Recorder::OnRoute);
    t->SignalWritableState.connect(this, &Recorder::OnWritable);
  }
  void OnReady(bool ready) { ready_events.push_back(ready); }
  void OnRoute(std::optional<NetworkRoute> route) {
    routes.push_back(route.has_value());
  }
  void OnWritable(bool writable) { writable_events.push_back(writable); }
  std::vector<bool> ready_events;
  std::vector<bool> routes;
  std::vector<bool> writable_events;
};

TEST(RtpTransportTest, FixedHeaderExtensionRegistrations) {
  RtpTransport t(true);
  const auto& r = t.header_extension_registrations();
  std::vector<std::pair<uint8_t, int32_t>> expected = {
      {nbr::kRtpExtensionAudioLevel, 1},
      {nbr::kRtpExtensionRtpStreamId, 13},
      {nbr::kRtpExtensionStreamStartInfo, 20},
      {nbr::kRtpExtensionTransmissionTimeOffset, 2},
      {nbr::kRtpExtensionAbsoluteSendTime, 3},
      {nbr::kRtpExtensionVideoRotation, 4},
      {nbr::kRtpExtensionFrameMarking, 10},
      {nbr::kRtpExtensionTransportSequenceNumber, 5},
      {nbr::kRtpExtensionPlayoutDelay, 6},
      {nbr::kRtpExtensionVideoContentType, 7},
      {nbr::kRtpExtensionVideoTiming, 8},
      {nbr::kRtpExtensionColorSpace, 12}};
  EXPECT_EQ(expected, r);
  EXPECT_TRUE(t.rtcp_parameters().mux);
  EXPECT_FALSE(t.rtcp_parameters().ssrc);
  EXPECT_FALSE(t.IsReadyToSend());
}

TEST(RtpTransportTest, ReadinessWithMux) {
  RtpTransport t(true);
  Recorder rec;
  rec.Attach(&t);
  FakePacketTransport rtp(true);
  rtp.route = NetworkRoute();
  t.SetRtpPacketTransport(&rtp);
  EXPECT_EQ(std::vector<bool>{true}, rec.ready_events);
  EXPECT_EQ(std::vector<bool>{true}, rec.routes);
  // Same transport again: nothing; a further ready report: nothing.
  t.SetRtpPacketTransport(&rtp);
  rtp.SignalReadyToSend(&rtp);
  EXPECT_EQ(std::vector<bool>{true}, rec.ready_events);
  EXPECT_EQ(1u, rec.routes.size());
  // Removing it: no route, not ready.
  t.SetRtpPacketTransport(nullptr);
  EXPECT_EQ((std::vector<bool>{true, false}), rec.ready_events);
  EXPECT_EQ((std::vector<bool>{true, false}), rec.routes);
  // The old transport's signals no longer reach us.
  rtp.SignalReadyToSend(&rtp);
  EXPECT_EQ(2u, rec.ready_events.size());
}

TEST(RtpTransportTest, ReadinessWithoutMuxNeedsRtcp) {
  RtpTransport t(false);
  Recorder rec;
  rec.Attach(&t);
  FakePacketTransport rtp(true);
  FakePacketTransport rtcp(false);
  t.SetRtpPacketTransport(&rtp);
  t.SetRtcpPacketTransport(&rtcp);
  EXPECT_TRUE(rec.ready_events.empty());
  EXPECT_FALSE(t.IsReadyToSend());
  rtcp.SetWritable(true);
  EXPECT_EQ(std::vector<bool>{true}, rec.ready_events);
  EXPECT_EQ(std::vector<bool>{true}, rec.writable_events);
  // Replacing RTP by a transport that is not writable: not ready.
  FakePacketTransport other(false);
  t.SetRtpPacketTransport(&other);
  EXPECT_EQ((std::vector<bool>{true, false}), rec.ready_events);
  other.SetWritable(true);
  EXPECT_EQ((std::vector<bool>{true, false, true}), rec.ready_events);
}

TEST(RtpTransportTest, PacketsSortedIntoRtpAndRtcp) {
  RtpTransport t(true);
  FakePacketTransport rtp(true);
  t.SetRtpPacketTransport(&rtp);
  int rtp_count = 0;
  int rtcp_count = 0;
  struct Counter : public rtc::SignalReceiver {
    int* n;
    void On(rtc::CopyOnWriteBuffer*, int64_t) { ++*n; }
  } rtp_counter, rtcp_counter;
  rtp_counter.n = &rtp_count;
  rtcp_counter.n = &rtcp_count;
  t.SignalRtpPacketReceived.connect(&rtp_counter, &Counter::On);
  t.SignalRtcpPacketReceived.connect(&rtcp_counter, &Counter::On);
  uint8_t rtp_packet[12] = {0x80, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2};
  uint8_t rtcp_packet[8] = {0x80, 200, 0, 1, 0, 0, 0, 2};
  uint8_t junk[3] = {1, 2, 3};
  rtp.SignalReadPacket(&rtp, reinterpret_cast<const char*>(rtp_packet),
                       sizeof(rtp_packet), 0, 0);
  rtp.SignalReadPacket(&rtp, reinterpret_cast<const char*>(rtcp_packet),
                       sizeof(rtcp_packet), 0, 0);
  rtp.SignalReadPacket(&rtp, reinterpret_cast<const char*>(junk), sizeof(junk),
                       0, 0);
  EXPECT_EQ(1, rtp_count);
  EXPECT_EQ(1, rtcp_count);
}

}  // namespace rtp_transport_test
}  // namespace vexo
