// Two P2P sessions, each with its own task queue and real ICE channel on
// 127.0.0.1, their control messages relayed by a fake server; timers are
// fired by hand.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "tests/pc/ports/basic_port_allocator_test_util.h"
#include "tests/room/p2p/p2p_session_pair.h"

namespace vexo {
namespace p2p_session_loopback_test {

using p2p_session_pair::SessionPair;
using p2p_session_pair::Side;

// The loopback network; like a real network manager it reports its
// networks to every gathering session that starts it.
class LoopbackNetworks : public allocator_test_util::FakeNetworkManager {
 public:
  void StartUpdating() override {
    rtc::Thread::Current()->PostTask(RTC_FROM_HERE, [this] { Changed(); });
  }
};

class P2PSessionLoopbackTest : public ::testing::TestWithParam<bool>,
                               public SessionPair {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::CreateWithSocketServer();
    network_->Start();
    networks_.Add("lo0", "127.0.0.1");
  }
  void TearDown() override {
    Stop();
    network_->Stop();
  }

  void MakeSide(Side* s, const P2PSessionConfig& config) {
    SessionPair::MakeSide(s, network_.get(), &networks_, config,
                          /*manual_clock=*/true);
  }

  P2PSessionConfig Config() {
    P2PSessionConfig config;
    config.encryption_enabled = GetParam();
    config.switch_config.P2PEnableSmoothSwitch = true;
    config.ice.enable_nat64_prefix = false;
    config.app_id = "app-1";
    return config;
  }

  std::unique_ptr<rtc::Thread> network_;
  LoopbackNetworks networks_;
};

TEST_P(P2PSessionLoopbackTest, ConnectSwitchMessageAndRestart) {
  MakeSide(&a, Config());
  MakeSide(&b, Config());
  ServerStart("sess-L");
  // Ping, pong and notify change move both sides onto the direct path.
  ASSERT_TRUE(WaitOn(&a, [](P2PSession* s) { return s->IsSelected(); }));
  ASSERT_TRUE(WaitOn(&b, [](P2PSession* s) { return s->IsSelected(); }));
  EXPECT_TRUE(a.Has("to p2p"));
  EXPECT_TRUE(b.Has("to p2p"));
  a.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
    EXPECT_EQ(a.session->ice_role(), kP2PIceRoleControlling);
    EXPECT_TRUE(a.session->IsSmoothSwitchNegotiated());
    EXPECT_EQ(a.session->GetIceChannel()->GetMessageKey(),
              a.session->credentials().password);
  });
  b.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
    EXPECT_EQ(b.session->ice_role(), kP2PIceRoleControlled);
    // Both ends use the controlling side's password as the message key.
    EXPECT_EQ(b.session->GetIceChannel()->GetMessageKey(),
              DeriveP2PIceCredentials("sess-L", "bob", "alice", false,
                                      kP2PDefaultCredentialSuffix)
                  .password);
  });

  // Messages both ways over the direct path, with and without options.
  a.queue->PostTask(SourceLocation("p2p_loopback", __LINE__), [&] {
    a.session->SendP2PMessage("{\"from\":\"bob\"}", "onTestMessage", 1,
                              nullptr);
  });
  ASSERT_TRUE(WaitEvent(&b, "message:onTestMessage:{\"from\":\"bob\"}"));
  b.queue->PostTask(SourceLocation("p2p_loopback", __LINE__), [&] {
    P2PMessageOptions options;
    options.encrypt = !GetParam();
    b.session->SendP2PMessage("{\"from\":\"alice\"}", "onTestMessage", 1,
                              &options);
  });
  ASSERT_TRUE(WaitEvent(&a, "message:onTestMessage:{\"from\":\"alice\"}"));

  // The direct path fails on A: A restarts after 300 ms and asks B to
  // restart too; both derive the same new connection id and reconnect.
  std::string channel_id;
  a.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
    channel_id = a.session->GetIceChannel()->GetConnectionId();
  });
  a.session->OnChannelStateChange(channel_id, kIceChannelFailed);
  ASSERT_TRUE(WaitEvent(&a, "stopped:3"));
  ASSERT_TRUE(Fire(&a, 300));
  const std::string next = P2PRestartConnectionId("sess-L", 1);
  ASSERT_TRUE(WaitOn(
      &b, [&](P2PSession* s) { return s->p2p_connection_id() == next; }));
  EXPECT_TRUE(b.Has("stopped:10"));
  a.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
    EXPECT_EQ(a.session->p2p_connection_id(), next);
  });
  ASSERT_TRUE(WaitOn(&a, [](P2PSession* s) { return s->IsSelected(); }));
  ASSERT_TRUE(WaitOn(&b, [](P2PSession* s) { return s->IsSelected(); }));
  // A successful switch brings the restart delay back.
  a.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
    EXPECT_EQ(a.session->restart_delay_ms(), 300);
  });
  b.queue->PostTask(SourceLocation("p2p_loopback", __LINE__), [&] {
    b.session->SendP2PMessage("after restart", "onTestMessage", 1, nullptr);
  });
  ASSERT_TRUE(WaitEvent(&a, "message:onTestMessage:after restart"));
}

TEST_P(P2PSessionLoopbackTest, QualityProbeDecidesTheSwitch) {
  P2PSessionConfig config = Config();
  config.switch_config.SwitchP2PByNetworkQuality = true;
  MakeSide(&a, config);
  MakeSide(&b, config);
  ServerStart("sess-Q");
  // After the pong both sides measure; the controlling side collects rounds
  // and decides when the probe period is over.
  ASSERT_TRUE(WaitOn(
      &a, [](P2PSession* s) { return s->state() == kP2PStateConnected; }));
  const int64_t interval =
      config.switch_config.SFU2P2PProbeNetworkInterval;  // 48 ms
  // Both sides probe before the rounds are counted.
  auto probing = [interval](Side* s) {
    return [s, interval](P2PSession*) {
      std::lock_guard<std::mutex> lock(s->timers.mutex);
      for (const auto& item : s->timers.items) {
        if (item.first == interval)
          return true;
      }
      return false;
    };
  };
  ASSERT_TRUE(WaitOn(&a, probing(&a)));
  ASSERT_TRUE(WaitOn(&b, probing(&b)));
  bool selected = false;
  for (int i = 0; i < 400 && !selected; ++i) {
    Fire(&a, interval);
    Fire(&b, interval);
    a.steady_ms += interval;
    b.steady_ms += interval;
    a.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__),
                             [&] { selected = a.session->IsSelected(); });
  }
  ASSERT_TRUE(selected);
  EXPECT_FALSE(a.Has("refused"));
  ASSERT_TRUE(WaitOn(&b, [](P2PSession* s) { return s->IsSelected(); }));
  a.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
    // The peer's measurements arrived as connectivity checks.
    EXPECT_LE(a.session->peer_p2p_stats().quality, 3);
    EXPECT_EQ(a.session->local_sfu_stats().quality, 11);
  });
}

INSTANTIATE_TEST_SUITE_P(Encryption,
                         P2PSessionLoopbackTest,
                         ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Encrypted"
                                                         : "Clear");
                         });

}  // namespace p2p_session_loopback_test
}  // namespace vexo
