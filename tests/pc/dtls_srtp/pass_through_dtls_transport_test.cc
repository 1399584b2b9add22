#include "pc/dtls_srtp/pass_through_dtls_transport.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "tests/pc/dtls_srtp/dtls_test_util.h"

namespace vexo {
namespace {

class PassThroughListener : public rtc::SignalReceiver {
 public:
  explicit PassThroughListener(DtlsTransportInternal* t) {
    t->SignalWritableState.Connect(this, &PassThroughListener::OnWritable);
    t->SignalReadyToSend.Connect(this, &PassThroughListener::OnReady);
    t->SignalReceivingState.Connect(this, &PassThroughListener::OnReceiving);
    t->SignalReadPacket.Connect(this, &PassThroughListener::OnPacket);
    t->SignalNetworkRouteChanged.Connect(this, &PassThroughListener::OnRoute);
    t->SignalDtlsState.Connect(this, &PassThroughListener::OnDtlsState);
  }
  void OnWritable(PacketTransport*) { events.push_back("writable"); }
  void OnReady(PacketTransport*) { events.push_back("ready"); }
  void OnReceiving(PacketTransport*) { events.push_back("receiving"); }
  void OnPacket(PacketTransport*, const char*, size_t, int64_t, int) {
    events.push_back("packet");
  }
  void OnRoute(std::optional<NetworkRoute>) { events.push_back("route"); }
  void OnDtlsState(DtlsTransportInternal*, int32_t) {
    events.push_back("dtls");
  }
  std::vector<std::string> events;
};

TEST(PassThroughDtlsTransportTest, FollowsIceWritabilityAndPassesNoPackets) {
  auto owned = std::make_unique<dtls_test::QueuedIceTransport>("video", 1);
  dtls_test::QueuedIceTransport* ice = owned.get();
  CryptoOptions options;
  options.gcm_suites = true;
  PassThroughDtlsTransport transport(std::move(owned), options);
  PassThroughListener listener(&transport);

  // Ready to send before the ICE transport was writable is not passed on.
  ice->SignalReadyToSend(ice);
  ice->Receive(std::string(20, '\x80'));
  EXPECT_TRUE(listener.events.empty());
  EXPECT_FALSE(transport.writable());

  ice->SetWritable(true);
  ice->SignalReadyToSend(ice);
  ice->SetReceiving(true);
  NetworkRoute route;
  route.connected = true;
  ice->SetRoute(route);
  ice->Receive(std::string(20, '\x80'));
  EXPECT_EQ(
      std::vector<std::string>({"writable", "ready", "receiving", "route"}),
      listener.events);
  EXPECT_TRUE(transport.writable());
  EXPECT_TRUE(transport.receiving());
  // Losing writability is not announced, and ready to send stops.
  listener.events.clear();
  ice->SetWritable(false);
  ice->SignalReadyToSend(ice);
  EXPECT_TRUE(listener.events.empty());

  // Sends go nowhere.
  EXPECT_EQ(0, transport.SendPacket("abc", 3, rtc::PacketOptions(), 0));
  EXPECT_TRUE(ice->sent().empty());
  // The DTLS side answers with fixed values; the options are not kept.
  EXPECT_EQ(kDtlsConnected, transport.dtls_state());
  EXPECT_FALSE(transport.crypto_options().gcm_suites);
  EXPECT_TRUE(transport.IsDtlsActive());
  EXPECT_EQ(-1, transport.component());
  int32_t role = 7;
  EXPECT_FALSE(transport.GetDtlsRole(&role));
  EXPECT_EQ(7, role);
  EXPECT_FALSE(transport.SetDtlsRole(0));
  EXPECT_TRUE(transport.SetRemoteFingerprint("sha-256", nullptr, 0));
  EXPECT_TRUE(transport.SetSslMaxProtocolVersion(2));
  uint8_t key[4];
  EXPECT_FALSE(transport.ExportKeyingMaterial("x", nullptr, 0, false, key, 4));
  EXPECT_TRUE(transport.in_use());
  EXPECT_EQ(ice, transport.ice_transport());
  EXPECT_EQ("video", transport.transport_name());
  EXPECT_EQ(77, transport.GetError());
  EXPECT_FALSE(transport.network_route());
  EXPECT_EQ(0, transport.SetOption(rtc::Socket::OPT_RCVBUF, 9));
  EXPECT_EQ(std::make_pair(1, 9), ice->last_option());
  int value = 0;
  EXPECT_FALSE(transport.GetOption(rtc::Socket::OPT_RCVBUF, &value));
}

}  // namespace
}  // namespace vexo
