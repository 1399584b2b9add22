// The transport holder of an ICE channel over real DTLS transports: a
// stand-in for the media transport controller moves between them the way
// the controller does (the old transport out of use, the new one in use),
// so the holders' ready test, hand-over and activation are seen end to end.
#include "room/connection/channel_transport_holder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/rtc/sigslot.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "room/connection/ice_channel.h"
#include "tests/pc/dtls_srtp/dtls_test_util.h"

namespace vexo {
namespace channel_transport_holder_test {

// Follows switch requests and path notices as the media controller does.
class ControllerStandIn : public rtc::SignalReceiver {
 public:
  void Attach(DtlsTransportInternal* dtls) {
    dtls->SetInUse(true);
    // A transport switched to again is connected once.
    if (!dtls->SignalSwitchRequested.is_empty())
      return;
    dtls->SignalSwitchRequested.connect(this,
                                        &ControllerStandIn::OnSwitchRequested);
    dtls->SignalPathSwitched.connect(this, &ControllerStandIn::OnPathSwitched);
  }
  void OnSwitchRequested(DtlsTransportInternal* from,
                         std::shared_ptr<DtlsTransportInternal> to) {
    ++switches;
    from->SetInUse(false);
    Attach(to.get());
  }
  void OnPathSwitched(int32_t path) { paths.push_back(path); }

  int switches = 0;
  std::vector<int32_t> paths;
};

std::shared_ptr<DtlsTransport> MakeDtls(const char* name) {
  return std::make_shared<DtlsTransport>(
      std::make_unique<dtls_test::QueuedIceTransport>(name));
}

// A holder of some other path that has no DTLS transport to give.
class EmptyHolder : public TransportHolder {
 public:
  bool IsReady() const override { return true; }
  void HandOverTo(TransportHolder*) override {}
  void Activate(int32_t) override {}
  IceTransportInternal* GetIceTransport() override { return nullptr; }
};

TEST(ChannelTransportHolderTest, HandOverMovesTheMediaAndActivateNamesPath) {
  std::shared_ptr<DtlsTransport> server = MakeDtls("server");
  std::shared_ptr<DtlsTransport> direct = MakeDtls("direct");
  ChannelTransportHolder sfu(server);
  ChannelTransportHolder p2p(direct);
  EXPECT_EQ(sfu.GetIceTransport(), server->ice_transport());
  ASSERT_NE(sfu.GetIceTransport(), nullptr);
  // Nothing runs on either transport yet.
  EXPECT_FALSE(sfu.IsReady());
  EXPECT_FALSE(p2p.IsReady());

  ControllerStandIn controller;
  controller.Attach(server.get());
  EXPECT_TRUE(sfu.IsReady());

  // The steps of a switch to the peer: source ready, hand over, destination
  // ready, activate.
  sfu.HandOverTo(&p2p);
  EXPECT_EQ(controller.switches, 1);
  EXPECT_FALSE(sfu.IsReady());
  EXPECT_TRUE(p2p.IsReady());
  p2p.Activate(1);
  // And back.
  p2p.HandOverTo(&sfu);
  sfu.Activate(2);
  EXPECT_EQ(controller.switches, 2);
  EXPECT_TRUE(sfu.IsReady());
  EXPECT_FALSE(p2p.IsReady());
  EXPECT_EQ(controller.paths, std::vector<int32_t>({1, 2}));
}

TEST(ChannelTransportHolderTest, NoHandOverOntoNothingOrItself) {
  std::shared_ptr<DtlsTransport> server = MakeDtls("server");
  ChannelTransportHolder sfu(server);
  ChannelTransportHolder same(server);
  ControllerStandIn controller;
  controller.Attach(server.get());
  EmptyHolder empty;
  // A controller moved onto no transport would lose its media path.
  sfu.HandOverTo(&empty);
  sfu.HandOverTo(&same);
  sfu.HandOverTo(nullptr);
  EXPECT_EQ(controller.switches, 0);
  EXPECT_TRUE(sfu.IsReady());

  // A DTLS transport without an ICE transport is never ready.
  ChannelTransportHolder bare(std::make_shared<DtlsTransport>(nullptr));
  EXPECT_FALSE(bare.IsReady());
  EXPECT_EQ(bare.GetIceTransport(), nullptr);
}

TEST(ChannelTransportHolderTest, ChannelWithoutTransportsHasNoHolder) {
  EXPECT_EQ(MakeChannelTransportHolder(nullptr), nullptr);
  // Not started: the channel has no DTLS transport yet.
  auto channel = std::make_shared<ICEChannel>(
      nullptr, nullptr, nullptr, nullptr, AccessNode(), 1, 1, false);
  EXPECT_EQ(MakeChannelTransportHolder(channel), nullptr);
}

}  // namespace channel_transport_holder_test
}  // namespace vexo
