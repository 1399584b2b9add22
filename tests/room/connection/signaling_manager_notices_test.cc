#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "room/connection/signaling_manager.h"
#include "tests/room/connection/signaling_manager_test_support.h"

namespace vexo {
namespace signaling_manager_notices_test {

using signaling_test::Seen;
using signaling_test::SignalingTestEngine;

TEST(SignalingNoticesTest, FirstConnectionReportsItsSteps) {
  SignalingTestEngine env;
  EXPECT_TRUE(env.manager()->IsInterrupted());
  env.manager()->Startup();
  ASSERT_TRUE(env.manager()->started());
  EXPECT_EQ(env.manager()->GetConnectionState(), 1);
  EXPECT_EQ(env.Notices(), std::vector<int32_t>({0}));
  EXPECT_EQ(env.Callbacks(), std::vector<int32_t>({34}));
  EXPECT_EQ(env.SeenOf(0x10002)[0].ParamText(0), "OnConnecting");

  env.node()->DeliverOpen();
  env.Flush();
  // Address, connected, then the confirmed connection is no longer
  // interrupted.
  EXPECT_EQ(env.Notices(), std::vector<int32_t>({0, 7, 2, 9}));
  std::vector<Seen> notices = env.SeenOf(0x1000e);
  EXPECT_EQ(notices[0].ParamText(0), "unknow_conversion");
  EXPECT_EQ(notices[1].ParamName(1), "network");
  EXPECT_EQ(notices[1].ParamText(1), "127.0.0.1");
  EXPECT_EQ(notices[2].ParamName(1), "conn_id");
  EXPECT_EQ(notices[2].ParamText(1), env.node()->last_channel());
  EXPECT_EQ(notices[3].ParamName(1), "interrupted");
  EXPECT_EQ(notices[3].ParamText(1), "0");
  EXPECT_EQ(env.Callbacks(), std::vector<int32_t>({34, 36}));
  EXPECT_EQ(env.manager()->GetConnectionState(), 3);
  EXPECT_FALSE(env.manager()->IsInterrupted());
}

TEST(SignalingNoticesTest, SetInterruptedReturnsThePreviousValue) {
  SignalingTestEngine env;
  EXPECT_TRUE(env.manager()->SetInterrupted(false));
  EXPECT_FALSE(env.manager()->SetInterrupted(true));
  EXPECT_TRUE(env.manager()->SetInterrupted(true));
}

struct DisconnectCase {
  const char* label;
  int32_t reason;
  int64_t interrupt_ms;  // Through UpdateSignalingTimeout; 0 keeps it.
  int64_t lost_ms;
  bool immediate;              // "OnDisconnected" at once.
  int64_t interruption_delay;  // When not immediate.
  int64_t loss_delay;
};

class SignalingDisconnectTest
    : public ::testing::TestWithParam<DisconnectCase> {};

TEST_P(SignalingDisconnectTest, ReportsFollowTheTimeouts) {
  const DisconnectCase& c = GetParam();
  SignalingTestEngine env;
  env.manager()->UpdateSignalingTimeout(c.interrupt_ms, c.lost_ms);
  env.StartAndConnect();
  env.ClearSeen();
  env.RunOnQueue(
      [&env, &c] { env.manager()->OnConnectionInterrupted(c.reason); });
  EXPECT_EQ(env.manager()->GetConnectionState(), 0);
  std::vector<Seen> notices = env.SeenOf(0x1000e);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(*notices[0].Value<int32_t>(0), 4);
  EXPECT_EQ(notices[0].ParamName(1), "reason");
  EXPECT_EQ(*notices[0].Value<int32_t>(1), c.reason);

  std::vector<std::pair<int64_t, int64_t>> armed = env.timer().Armed();
  const int64_t interruption_id = env.manager()->interruption_timer_id();
  const int64_t loss_id = env.manager()->loss_timer_id();
  if (c.immediate) {
    EXPECT_EQ(env.Callbacks(), std::vector<int32_t>({38}));
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_EQ(armed[0], std::make_pair(c.loss_delay, loss_id));
  } else {
    EXPECT_TRUE(env.Callbacks().empty());
    ASSERT_EQ(armed.size(), 2u);
    EXPECT_EQ(armed[0], std::make_pair(c.interruption_delay, interruption_id));
    EXPECT_EQ(armed[1], std::make_pair(c.loss_delay, loss_id));
    // One millisecond early: nothing yet.
    env.timer().Advance(c.interruption_delay - 1,
                        env.manager()->GetSignalingQueue().get());
    EXPECT_TRUE(env.Callbacks().empty());
    env.timer().Advance(1, env.manager()->GetSignalingQueue().get());
    EXPECT_EQ(env.Callbacks(), std::vector<int32_t>({38}));
    env.timer().Advance(-c.interruption_delay,
                        env.manager()->GetSignalingQueue().get());
  }
  env.timer().Advance(c.loss_delay, env.manager()->GetSignalingQueue().get());
  EXPECT_EQ(env.Callbacks(), std::vector<int32_t>({38, 39}));
  EXPECT_EQ(env.SeenOf(0x10002)[1].ParamText(0), "OnConnectionLost");
}

INSTANTIATE_TEST_SUITE_P(
    Timeouts,
    SignalingDisconnectTest,
    ::testing::Values(
        DisconnectCase{"ChannelLostDefaults", 0, 0, 0, true, 0, 10000},
        DisconnectCase{"NodeChangeAddsIceTimeout", 1, 0, 0, false, 12000,
                       22000},
        DisconnectCase{"ShortenedTimeouts", 0, 3000, 5000, false, 3000, 5000},
        DisconnectCase{"ShortenedPlusIceTimeout", 2, 3000, 5000, false, 15000,
                       17000},
        DisconnectCase{"LossOnlyShortened", 0, 0, 4000, true, 0, 4000}),
    [](const ::testing::TestParamInfo<DisconnectCase>& info) {
      return std::string(info.param.label);
    });

TEST(SignalingTimeoutTest, ZeroOrEqualValuesKeepTheTimeouts) {
  SignalingTestEngine env;
  struct Step {
    int64_t interrupt_ms;
    int64_t lost_ms;
    int64_t want_interrupt;
    int64_t want_lost;
  };
  const Step steps[] = {{0, 0, 0, 0},
                        {2000, 0, 2000, 0},
                        {0, 7000, 2000, 7000},
                        {2000, 7000, 2000, 7000},
                        {1500, 6000, 1500, 6000}};
  for (const Step& s : steps) {
    env.manager()->UpdateSignalingTimeout(s.interrupt_ms, s.lost_ms);
    EXPECT_EQ(env.manager()->interruption_timeout_ms(), s.want_interrupt);
    EXPECT_EQ(env.manager()->loss_timeout_ms(), s.want_lost);
  }
}

TEST(SignalingNoticesTest, OutageArmsOneReportOfEachKindUntilConnected) {
  SignalingTestEngine env;
  env.manager()->UpdateSignalingTimeout(2000, 0);
  env.StartAndConnect();
  env.ClearSeen();
  env.RunOnQueue([&env] {
    env.manager()->OnConnectionInterrupted(0);
    env.manager()->OnConnectionInterrupted(0);
  });
  EXPECT_EQ(env.Notices(), std::vector<int32_t>({4, 4}));
  EXPECT_EQ(env.timer().Armed().size(), 2u);
  // Connected again within the delays: both reports are cancelled.
  env.RunOnQueue([&env] { env.manager()->OnReconnected("conn-2", 0); });
  EXPECT_TRUE(env.timer().Armed().empty());
  env.timer().Advance(30000, env.manager()->GetSignalingQueue().get());
  EXPECT_EQ(env.Callbacks(), std::vector<int32_t>({37}));
  EXPECT_EQ(env.manager()->GetConnectionState(), 4);
}

TEST(SignalingNoticesTest, FailureAfterDisconnectLeavesReportsArmed) {
  SignalingTestEngine env;
  env.manager()->UpdateSignalingTimeout(2000, 0);
  env.StartAndConnect();
  env.ClearSeen();
  env.RunOnQueue([&env] {
    env.manager()->OnConnectionInterrupted(0);
    env.manager()->OnConnectionFailed();
  });
  EXPECT_EQ(env.manager()->GetConnectionState(), 5);
  EXPECT_EQ(env.Notices(), std::vector<int32_t>({4, 5}));
  EXPECT_EQ(env.Callbacks(), std::vector<int32_t>({40}));
  env.timer().Advance(10000, env.manager()->GetSignalingQueue().get());
  EXPECT_EQ(env.Callbacks(), std::vector<int32_t>({40, 38, 39}));
}

TEST(SignalingNoticesTest, ChannelClosedByTheNodeReportsReasonZero) {
  SignalingTestEngine env;
  env.StartAndConnect();
  env.ClearSeen();
  env.node()->DeliverClosed();
  env.Flush();
  EXPECT_EQ(env.Notices(), std::vector<int32_t>({4}));
  EXPECT_EQ(*env.SeenOf(0x1000e)[0].Value<int32_t>(1), 0);
  // The ICE connection manager retries by itself: a connect request from a
  // room while the retry waits starts nothing.
  BusMessage connect(0x1002a, SourceLocation("test", __LINE__));
  connect.Post(env.engine());
  env.Flush();
  EXPECT_EQ(env.node()->channels().size(), 1u);
  env.ice_timer().Advance(300, env.manager()->GetSignalingQueue().get());
  env.Flush();
  EXPECT_EQ(env.node()->channels().size(), 2u);
  EXPECT_EQ(env.manager()->GetConnectionState(), 2);
  env.node()->DeliverOpen();
  env.Flush();
  EXPECT_EQ(env.manager()->GetConnectionState(), 4);
  // A request while connected does nothing either.
  connect.Post(env.engine());
  env.Flush();
  EXPECT_EQ(env.node()->channels().size(), 2u);
  // After a stop the first request of a room connects again.
  env.RunOnQueue([&env] {
    env.manager()->ice_connection_manager_for_testing()->Disconnect();
  });
  connect.Post(env.engine());
  env.Flush();
  EXPECT_EQ(env.node()->channels().size(), 3u);
  connect.Post(env.engine());
  env.Flush();
  EXPECT_EQ(env.node()->channels().size(), 3u);
}

TEST(SignalingNoticesTest, CloudProxySwitchReportsTheTimeItTook) {
  SignalingTestEngine env;
  env.StartAndConnect();
  env.ClearSeen();
  const int64_t t = env.timer().now_ms();
  env.manager()->ChangeCloudProxy(true, t);
  // Reason 3, then a new attempt. The switch dropped the cached nodes: the
  // attempt asks for access and opens no channel.
  EXPECT_EQ(env.Notices(), std::vector<int32_t>({4, 1}));
  EXPECT_EQ(*env.SeenOf(0x1000e)[0].Value<int32_t>(1), 3);
  EXPECT_EQ(env.node()->channels().size(), 1u);
  env.timer().Advance(800, env.manager()->GetSignalingQueue().get());
  // Access brings the node back; the next attempt reaches it.
  env.RunOnQueue([&env] {
    env.node()->Reseed();
    env.manager()->ice_connection_manager_for_testing()->Connect();
  });
  ASSERT_EQ(env.node()->channels().size(), 2u);
  env.node()->DeliverOpen();
  env.Flush();
  std::vector<Seen> records = env.SeenOf(0x10002);
  ASSERT_EQ(env.Callbacks(), std::vector<int32_t>({35, 35, 37, 42}));
  EXPECT_EQ(records[3].ParamText(0), "OnCloudProxyConnected");
  EXPECT_EQ(records[3].ParamName(1), "interval");
  EXPECT_EQ(*records[3].Value<int32_t>(1), 800);
  // No second report on the next reconnection.
  env.RunOnQueue([&env] { env.manager()->OnReconnected("conn-3", 0); });
  EXPECT_EQ(env.Callbacks(), std::vector<int32_t>({35, 35, 37, 42, 37}));
}

TEST(SignalingNoticesTest, NetworkTypeAndPeerPathNotices) {
  SignalingTestEngine env;
  env.StartAndConnect();
  env.ClearSeen();
  env.manager()->SetNetworkType(5);
  env.Flush();
  std::vector<Seen> notices = env.SeenOf(0x1000e);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(*notices[0].Value<int32_t>(0), 8);
  EXPECT_EQ(*notices[0].Value<int32_t>(1), 5);

  env.RunOnQueue([&env] {
    env.manager()->OnP2PStopNotice(0);
    env.manager()->OnP2PStarted();
    env.manager()->OnP2PStopped();
  });
  std::vector<Seen> states = env.SeenOf(0x10017);
  ASSERT_EQ(states.size(), 3u);
  const struct {
    int32_t state;
    const char* name;
    const char* text;
  } want[] = {
      {0, "is_p2p_stopped", "1"}, {1, "is_p2p", "1"}, {1, "is_p2p", "0"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(states[i].ParamName(0), "p2p_state_notify");
    EXPECT_EQ(*states[i].Value<int32_t>(0), want[i].state);
    EXPECT_EQ(states[i].ParamName(1), want[i].name);
    EXPECT_EQ(states[i].ParamText(1), want[i].text);
  }
}

TEST(SignalingLifecycleTest, RestartGivesANewManagerWithTheKeptMultiLink) {
  SignalingTestEngine env;
  env.StartAndConnect();
  CellularEnhancementConfig config;
  config.audio.present = true;
  config.audio.value = true;
  config.origin = 1;
  env.manager()->SetMultiLinkConfig(config);
  env.Flush();
  // The channel (and every later one) is handed the application's switch.
  const std::string applied =
      "SetCellularEnhancement, config: " + config.ToString();
  EXPECT_EQ(env.log().Containing(applied).size(), 1u);

  env.manager()->Stop();
  EXPECT_FALSE(env.manager()->started());
  env.RunOnQueue([&env] {
    EXPECT_EQ(
        env.manager()->ice_connection_manager_for_testing()->GetConnectionId(),
        "");
  });
  env.ClearSeen();
  env.manager()->Startup();
  ASSERT_TRUE(env.manager()->started());
  ASSERT_EQ(env.node()->channels().size(), 2u);
  EXPECT_EQ(env.log().Containing(applied).size(), 2u);
  env.node()->DeliverOpen();
  env.Flush();
  // Only a new connection manager reports its first connection as
  // "connected" rather than "reconnected".
  std::vector<int32_t> notices = env.Notices();
  EXPECT_NE(std::find(notices.begin(), notices.end(), 2), notices.end());
  EXPECT_EQ(std::find(notices.begin(), notices.end(), 3), notices.end());
  EXPECT_EQ(env.manager()->GetConnectionState(), 3);
}

TEST(SignalingLifecycleTest, NoTaskRunsAfterDestruction) {
  SignalingTestEngine env;
  env.StartAndConnect();
  env.manager()->UpdateSignalingTimeout(2000, 0);
  env.RunOnQueue([&env] { env.manager()->OnConnectionInterrupted(0); });
  ASSERT_EQ(env.timer().Armed().size(), 2u);
  // Destroy the manager, then run the guarded reports the timer still holds.
  env.manager()->Shutdown();
  env.ClearSeen();
  std::weak_ptr<SignalingManager> weak = env.manager_ref();
  env.manager_ref() = std::make_shared<SignalingManager>(env.engine());
  EXPECT_TRUE(weak.expired());
  auto other_queue = std::make_shared<TaskQueue>(-1, "runner");
  other_queue->Start();
  env.timer().Advance(20000, other_queue.get());
  other_queue->Stop();
  EXPECT_TRUE(env.SeenOf(0x10002).empty());
}

}  // namespace signaling_manager_notices_test
}  // namespace vexo
