// Two P2P sessions, each with its own task queue and real ICE channel on
// 127.0.0.1, their control messages relayed by a fake server; timers are
// fired by hand.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/thread.h"
#include "room/kcp_session.h"
#include "room/p2p_session.h"
#include "room/signaling_frame_codec.h"
#include "tests/pc/basic_port_allocator_test_util.h"

namespace vexo {
namespace p2p_session_loopback_test {

class LoopbackHolder : public TransportHolder {
 public:
  bool IsReady() const override { return true; }
  void HandOverTo(TransportHolder*) override {}
  void Activate(int32_t) override {}
  IceTransportInternal* GetIceTransport() override { return nullptr; }
};

// The loopback network; like a real network manager it reports its
// networks to every gathering session that starts it.
class LoopbackNetworks : public allocator_test_util::FakeNetworkManager {
 public:
  void StartUpdating() override {
    rtc::Thread::Current()->PostTask(RTC_FROM_HERE, [this] { Changed(); });
  }
};

struct Side;

// Delayed tasks of one side, fired by the test.
struct SideTimers {
  std::mutex mutex;
  std::vector<std::pair<int64_t, std::function<void()>>> items;
  std::vector<int64_t> ids;
};

struct Side : public P2PSessionObserver {
  std::string user;
  std::shared_ptr<TaskQueue> queue;
  std::unique_ptr<KcpSession> kcp;
  SignalingFrameCodec codec;
  std::unique_ptr<P2PSession> session;
  std::shared_ptr<ICEChannel> sfu;
  Side* peer = nullptr;
  SideTimers timers;
  std::atomic<int64_t> steady_ms{1000};
  std::mutex mutex;
  std::vector<std::string> events;

  void Add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(e);
  }
  bool Has(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(events.begin(), events.end(), e) != events.end();
  }
  void OnP2PStopped(int32_t reason) override {
    Add("stopped:" + std::to_string(reason));
  }
  void RequestSwitchToP2P() override {
    Add(session->SwitchTransport(kP2PSwitchToP2P) ? "switched" : "refused");
  }
  void RequestSwitchToSfu() override {
    session->SwitchTransport(kP2PSwitchToSfu);
  }
  void OnIceChannelCreated(std::shared_ptr<ICEChannel>) override {}
  void SendSignalingMessage(const std::string& name,
                            const std::string& text,
                            std::function<void(int32_t)>) override {
    if (name != "internalCustomMessage")
      return;
    Json::Value body;
    if (!Json::Reader().parse(text, body))
      return;
    Side* to = peer;
    to->queue->PostTask(SourceLocation("p2p_loopback", __LINE__), [to, body] {
      if (to->session)
        to->session->OnSignalingMessage("onInternalCustomMessage", body);
    });
  }
  void OnP2PChannelMessage(const P2PChannelMessage& message) override {
    Add("message:" + message.name + ":" + message.body);
  }
  void OnServerStopP2P() override {}
  void OnServerStartP2P(const Json::Value&) override {
    session->SetSfuTransport(sfu);
  }
};

class P2PSessionLoopbackTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::CreateWithSocketServer();
    network_->Start();
    networks_.Add("lo0", "127.0.0.1");
    a_.user = "bob";  // Greater id: controlling.
    b_.user = "alice";
    a_.peer = &b_;
    b_.peer = &a_;
  }
  void TearDown() override {
    for (Side* s : {&a_, &b_}) {
      if (s->queue) {
        s->queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__),
                                  [s] { s->session.reset(); });
      }
    }
    for (Side* s : {&a_, &b_}) {
      s->sfu.reset();
      s->kcp.reset();
      if (s->queue)
        s->queue->Stop(false);
    }
    network_->Stop();
  }

  void MakeSide(Side* s, const P2PSessionConfig& config) {
    s->queue = std::make_shared<TaskQueue>(-1, "p2p_loopback_" + s->user);
    s->queue->Start();
    KcpSessionConfig kcp;
    kcp.loop_interval_ms = 10;
    s->kcp = std::make_unique<KcpSession>(kcp);
    s->sfu = std::make_shared<ICEChannel>(nullptr, network_.get(), s->queue,
                                          nullptr, AccessNode(), 1, 1, false);
    P2PSessionParams params;
    params.network_thread = network_.get();
    params.task_queue = s->queue;
    params.network_manager = &networks_;
    params.channel_factory = &channel_factory_;
    params.kcp_session = s->kcp.get();
    params.frame_codec = &s->codec;
    params.transport_holder = [](const std::shared_ptr<ICEChannel>&) {
      return std::make_shared<LoopbackHolder>();
    };
    params.steady_ms = [s] { return s->steady_ms.load(); };
    params.post_delayed = [s](int64_t delay, int64_t id,
                              std::function<void()> task) {
      std::lock_guard<std::mutex> lock(s->timers.mutex);
      s->timers.items.emplace_back(delay, std::move(task));
      s->timers.ids.push_back(id);
    };
    params.cancel_delayed = [s](int64_t id) {
      std::lock_guard<std::mutex> lock(s->timers.mutex);
      for (size_t i = 0; i < s->timers.ids.size(); ++i) {
        if (s->timers.ids[i] == id) {
          s->timers.ids.erase(s->timers.ids.begin() + i);
          s->timers.items.erase(s->timers.items.begin() + i);
          return;
        }
      }
    };
    P2PSessionFactory factory;
    s->queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
      std::unique_ptr<P2PSessionInterface> made =
          factory.Create(std::move(params), config);
      s->session.reset(static_cast<P2PSession*>(made.release()));
      s->session->SetObserver(s);
    });
  }

  void ServerStart(const std::string& session_id) {
    for (Side* s : {&a_, &b_}) {
      Json::Value body(Json::objectValue);
      body["type"] = "StartP2P";
      body["sessionId"] = "rtc-" + s->user;
      body["body"]["roomId"] = "room-1";
      body["body"]["userId"] = s->user;
      body["body"]["peerUserId"] = s->peer->user;
      body["body"]["p2pSessionId"] = session_id;
      s->queue->PostTask(SourceLocation("p2p_loopback", __LINE__), [s, body] {
        s->session->OnSignalingMessage("connectionControlMessage", body);
      });
    }
  }

  // Polls `check` on the side's queue until it holds (bounded).
  bool WaitOn(Side* s, std::function<bool(P2PSession*)> check) {
    for (int i = 0; i < 2000; ++i) {
      bool ok = false;
      s->queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__),
                                [&] { ok = check(s->session.get()); });
      if (ok)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool WaitEvent(Side* s, const std::string& e) {
    return WaitOn(s, [s, e](P2PSession*) { return s->Has(e); });
  }
  // Runs the first pending task of `s` whose delay is `delay`.
  bool Fire(Side* s, int64_t delay) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(s->timers.mutex);
      for (size_t i = 0; i < s->timers.items.size(); ++i) {
        if (s->timers.items[i].first == delay) {
          task = std::move(s->timers.items[i].second);
          s->timers.items.erase(s->timers.items.begin() + i);
          s->timers.ids.erase(s->timers.ids.begin() + i);
          break;
        }
      }
    }
    if (!task)
      return false;
    s->queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), task);
    return true;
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
  ICEChannelFactory channel_factory_;
  Side a_;
  Side b_;
};

TEST_P(P2PSessionLoopbackTest, ConnectSwitchMessageAndRestart) {
  MakeSide(&a_, Config());
  MakeSide(&b_, Config());
  ServerStart("sess-L");
  // Ping, pong and notify change move both sides onto the direct path.
  ASSERT_TRUE(WaitOn(&a_, [](P2PSession* s) { return s->IsSelected(); }));
  ASSERT_TRUE(WaitOn(&b_, [](P2PSession* s) { return s->IsSelected(); }));
  EXPECT_TRUE(a_.Has("switched"));
  EXPECT_TRUE(b_.Has("switched"));
  a_.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
    EXPECT_EQ(a_.session->ice_role(), kP2PIceRoleControlling);
    EXPECT_TRUE(a_.session->IsSmoothSwitchNegotiated());
    EXPECT_EQ(a_.session->GetIceChannel()->GetMessageKey(),
              a_.session->credentials().password);
  });
  b_.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
    EXPECT_EQ(b_.session->ice_role(), kP2PIceRoleControlled);
    // Both ends use the controlling side's password as the message key.
    EXPECT_EQ(b_.session->GetIceChannel()->GetMessageKey(),
              DeriveP2PIceCredentials("sess-L", "bob", "alice", false,
                                      kP2PDefaultCredentialSuffix)
                  .password);
  });

  // Messages both ways over the direct path, with and without options.
  a_.queue->PostTask(SourceLocation("p2p_loopback", __LINE__), [&] {
    a_.session->SendP2PMessage("{\"from\":\"bob\"}", "onTestMessage", 1,
                               nullptr);
  });
  ASSERT_TRUE(WaitEvent(&b_, "message:onTestMessage:{\"from\":\"bob\"}"));
  b_.queue->PostTask(SourceLocation("p2p_loopback", __LINE__), [&] {
    P2PMessageOptions options;
    options.encrypt = !GetParam();
    b_.session->SendP2PMessage("{\"from\":\"alice\"}", "onTestMessage", 1,
                               &options);
  });
  ASSERT_TRUE(WaitEvent(&a_, "message:onTestMessage:{\"from\":\"alice\"}"));

  // The direct path fails on A: A restarts after 300 ms and asks B to
  // restart too; both derive the same new connection id and reconnect.
  std::string channel_id;
  a_.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
    channel_id = a_.session->GetIceChannel()->GetConnectionId();
  });
  a_.session->OnChannelStateChange(channel_id, kIceChannelFailed);
  ASSERT_TRUE(WaitEvent(&a_, "stopped:3"));
  ASSERT_TRUE(Fire(&a_, 300));
  const std::string next = P2PRestartConnectionId("sess-L", 1);
  ASSERT_TRUE(WaitOn(
      &b_, [&](P2PSession* s) { return s->p2p_connection_id() == next; }));
  EXPECT_TRUE(b_.Has("stopped:10"));
  a_.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
    EXPECT_EQ(a_.session->p2p_connection_id(), next);
  });
  ASSERT_TRUE(WaitOn(&a_, [](P2PSession* s) { return s->IsSelected(); }));
  ASSERT_TRUE(WaitOn(&b_, [](P2PSession* s) { return s->IsSelected(); }));
  // A successful switch brings the restart delay back.
  a_.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
    EXPECT_EQ(a_.session->restart_delay_ms(), 300);
  });
  b_.queue->PostTask(SourceLocation("p2p_loopback", __LINE__), [&] {
    b_.session->SendP2PMessage("after restart", "onTestMessage", 1, nullptr);
  });
  ASSERT_TRUE(WaitEvent(&a_, "message:onTestMessage:after restart"));
}

TEST_P(P2PSessionLoopbackTest, QualityProbeDecidesTheSwitch) {
  P2PSessionConfig config = Config();
  config.switch_config.SwitchP2PByNetworkQuality = true;
  MakeSide(&a_, config);
  MakeSide(&b_, config);
  ServerStart("sess-Q");
  // After the pong both sides measure; the controlling side collects rounds
  // and decides when the probe period is over.
  ASSERT_TRUE(WaitOn(
      &a_, [](P2PSession* s) { return s->state() == kP2PStateConnected; }));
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
  ASSERT_TRUE(WaitOn(&a_, probing(&a_)));
  ASSERT_TRUE(WaitOn(&b_, probing(&b_)));
  bool selected = false;
  for (int i = 0; i < 400 && !selected; ++i) {
    Fire(&a_, interval);
    Fire(&b_, interval);
    a_.steady_ms += interval;
    b_.steady_ms += interval;
    a_.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__),
                              [&] { selected = a_.session->IsSelected(); });
  }
  ASSERT_TRUE(selected);
  EXPECT_FALSE(a_.Has("refused"));
  ASSERT_TRUE(WaitOn(&b_, [](P2PSession* s) { return s->IsSelected(); }));
  a_.queue->PostTaskAndWait(SourceLocation("p2p_loopback", __LINE__), [&] {
    // The peer's measurements arrived as connectivity checks.
    EXPECT_LE(a_.session->peer_p2p_stats().quality, 3);
    EXPECT_EQ(a_.session->local_sfu_stats().quality, 11);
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
