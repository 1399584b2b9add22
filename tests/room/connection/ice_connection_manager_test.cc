// The ICE connection manager's frame path and connection reports against
// the node double of the signaling manager tests: one cached server node,
// real ICE channels without transports whose states the test reports, and
// frames read and written with the real SignalingFrameCodec.
#include "room/connection/ice_connection_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "room/connection/signaling_settings.h"
#include "room/signaling/signaling_frame_codec.h"
#include "tests/room/connection/signaling_manager_test_support.h"

namespace vexo {
namespace ice_connection_manager_test {

// Records what the manager reports, as "Name(args)" texts.
class RecordingObserver : public ConnectionObserver {
 public:
  void OnConnecting() override { Add("OnConnecting()"); }
  void OnReconnecting() override { Add("OnReconnecting()"); }
  void OnConnected(const std::string& id) override {
    Add("OnConnected(" + id + ")");
  }
  void OnReconnected(const std::string& id, int64_t) override {
    Add("OnReconnected(" + id + ")");
  }
  void OnConnectionInterrupted(int32_t reason) override {
    Add("OnConnectionInterrupted(" + std::to_string(reason) + ")");
  }
  void OnConnectionFailed() override { Add("OnConnectionFailed()"); }
  void OnP2PStopNotice(int32_t) override { Add("OnP2PStopNotice()"); }
  void OnP2PStarted() override { Add("OnP2PStarted()"); }
  void OnP2PStopped() override { Add("OnP2PStopped()"); }
  void OnNetworkInfo(const std::string& ip) override {
    Add("OnNetworkInfo(" + ip + ")");
  }
  void OnSignalingMessage(const std::string& name,
                          const std::string& body,
                          int32_t channel_type) override {
    Add("OnSignalingMessage(" + name + "," + body + "," +
        std::to_string(channel_type) + ")");
  }
  void OnPushMessage(std::shared_ptr<P2pEvent>) override {
    Add("OnPushMessage()");
  }
  void RequestConfiguration() override { Add("RequestConfiguration()"); }
  void OnInterruptedStateChanged(bool interrupted) override {
    Add(std::string("OnInterruptedStateChanged(") + (interrupted ? "1" : "0") +
        ")");
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

 private:
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class IceConnectionManagerTest : public ::testing::Test {
 protected:
  IceConnectionManagerTest()
      : queue_(std::make_shared<TaskQueue>(-1, "ice_test_queue")),
        node_(std::make_shared<signaling_test::TestSignalingNode>()) {
    queue_->Start();
  }
  ~IceConnectionManagerTest() override {
    OnQueue([this] { manager_.reset(); });
    queue_->Stop();
  }
  // Makes the manager with the node's current settings.
  void Make() {
    OnQueue([this] {
      signaling_test::TestIceFactory factory(node_, &timer_);
      ICEConnectionManagerDeps deps;
      deps.settings = &settings_;
      manager_ = factory.Create(engine_, queue_, std::move(deps));
      manager_->SetObserver(&observer_);
    });
  }
  void OnQueue(std::function<void()> task) {
    queue_->PostTaskAndWait(SourceLocation("ice_test", __LINE__),
                            std::move(task));
  }
  void ConnectAndOpen() {
    OnQueue([this] { manager_->Connect(); });
    node_->DeliverOpen();
    OnQueue([] {});
  }
  std::vector<SignalingFrameMessage> Sent() {
    std::vector<SignalingFrameMessage> frames;
    for (const auto& sent : node_->sent()) {
      SignalingFrameMessage frame;
      EXPECT_EQ(codec_.Decode(sent.octets, key_, &frame), kSignalingFrameOk);
      frames.push_back(frame);
    }
    return frames;
  }
  void Deliver(const SignalingFrameMessage& frame, const std::string& id = "") {
    std::vector<char> octets;
    ASSERT_EQ(codec_.Encode(frame, key_, &octets), kSignalingFrameOk);
    node_->DeliverMessage(std::move(octets), id);
    OnQueue([] {});
  }
  size_t PendingAcks() {
    size_t count = 0;
    OnQueue([&] { count = manager_->PendingAckCount(); });
    return count;
  }
  std::string ConnectionId() {
    std::string id;
    OnQueue([&] { id = manager_->GetConnectionId(); });
    return id;
  }

  EngineContextRef engine_;
  SignalingSettings settings_;
  signaling_test::ManualTimer timer_;
  std::shared_ptr<TaskQueue> queue_;
  std::shared_ptr<signaling_test::TestSignalingNode> node_;
  RecordingObserver observer_;
  std::unique_ptr<ICEConnectionManager> manager_;
  SignalingFrameCodec codec_;
  std::string key_;
  signaling_test::LogCapture log_;
};

TEST(IceFrameParametersTest, CategoryCompressionAndEncryptionByName) {
  struct Case {
    const char* name;
    int32_t category;
    bool compressed;
    bool encryptable;
  };
  const Case cases[] = {
      {"joinRoom", 1, true, true},
      {"publish", 1, true, true},
      {"p2p", 2, false, false},
      {"CheckConnectivity", 3, false, false},
      {"startNetworkProbe", 3, false, false},
      {"stopNetworkProbe", 3, false, false},
      {"NBRMediaMsg", 3, false, false},
      {"MultiLinkConfig", 3, false, false},
      {"login", 5, true, true},
      {"logout", 5, true, true},
      {"registerAsServer", 5, true, true},
      {"setServerParams", 5, true, true},
      {"getPeerOnlineStatus", 5, true, true},
      {"rtm", 6, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ICEConnectionManager::CategoryOf(c.name), c.category) << c.name;
    EXPECT_EQ(ICEConnectionManager::IsCompressed(c.name), c.compressed)
        << c.name;
    EXPECT_EQ(ICEConnectionManager::IsEncryptable(c.name), c.encryptable)
        << c.name;
  }
}

TEST_F(IceConnectionManagerTest, ConnectReportsAttemptsAndConnections) {
  Make();
  ConnectAndOpen();
  const std::string first = node_->last_channel();
  EXPECT_EQ(
      observer_.calls(),
      std::vector<std::string>({"RequestConfiguration()", "OnConnecting()",
                                // Each attempt starts with the peer mode off.
                                "OnP2PStopped()", "OnNetworkInfo(127.0.0.1)",
                                "OnConnected(" + first + ")",
                                // The node confirmed the connectivity check.
                                "OnInterruptedStateChanged(0)"}));
  EXPECT_EQ(ConnectionId(), first);
  observer_.Clear();

  // The channel fails: interrupted, and a retry is pending, so a connect
  // request of the room layer is not needed.
  node_->DeliverClosed();
  OnQueue([] {});
  EXPECT_EQ(observer_.calls(),
            std::vector<std::string>({"OnConnectionInterrupted(0)"}));
  OnQueue([this] { EXPECT_FALSE(manager_->NeedsConnect()); });
  // The retry opens the cached node again; that connection is a
  // reconnection.
  timer_.Advance(300, queue_.get());
  OnQueue([] {});
  ASSERT_EQ(node_->channels().size(), 2u);
  node_->DeliverOpen();
  OnQueue([] {});
  const std::string second = node_->last_channel();
  EXPECT_EQ(observer_.calls(),
            std::vector<std::string>(
                {"OnConnectionInterrupted(0)", "RequestConfiguration()",
                 "OnReconnecting()", "OnP2PStopped()",
                 "OnNetworkInfo(127.0.0.1)", "OnReconnected(" + second + ")"}));
  EXPECT_EQ(ConnectionId(), second);

  // Disconnect ends the attempt: the next connect request is needed once.
  OnQueue([this] {
    manager_->Disconnect();
    EXPECT_TRUE(manager_->NeedsConnect());
    EXPECT_FALSE(manager_->NeedsConnect());
    manager_->Connect();
    EXPECT_FALSE(manager_->NeedsConnect());
  });
}

TEST_F(IceConnectionManagerTest, MessageIdsCountOnlyRequestsWithCallbacks) {
  Make();
  ConnectAndOpen();
  // The connectivity check took id 0.
  std::vector<std::string> answers;
  auto on_ack = [&answers](const std::string& body) {
    answers.push_back(body);
  };
  OnQueue([&] {
    manager_->SendSignalingMsg("publish", "{}", on_ack, 0, nullptr);
    manager_->SendSignalingMsg("reportMessage", "{}", nullptr, 0, nullptr);
    manager_->SendSignalingMsg("subscribe", "{}", on_ack, 1, nullptr);
    manager_->SendSignalingMsg("p2p", "{}", nullptr, 2, nullptr);
  });
  std::vector<SignalingFrameMessage> frames = Sent();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(frames[0].ack_wanted);
  EXPECT_EQ(frames[0].id, 1u);
  EXPECT_FALSE(frames[1].ack_wanted);
  EXPECT_EQ(frames[2].name, "subscribe");
  EXPECT_EQ(frames[2].id, 2u);
  EXPECT_TRUE(log_.AnyContains("SendSignalingMsg p2p channel is not ready."));
  EXPECT_EQ(PendingAcks(), 2u);

  // Acknowledgements in any order, each callback once; unknown ids ignored.
  SignalingFrameMessage ack;
  ack.has_id = true;
  ack.name = "subscribe-res";
  ack.id = 2;
  ack.body = R"({"code":0})";
  Deliver(ack);
  Deliver(ack);
  ack.id = 7;
  Deliver(ack);
  ack.id = 1;
  ack.name = "publish-res";
  ack.body = R"({"code":1})";
  Deliver(ack);
  EXPECT_EQ(answers,
            std::vector<std::string>({R"({"code":0})", R"({"code":1})"}));
  EXPECT_EQ(PendingAcks(), 0u);
  // Acknowledgement frames never reach the observer.
  for (const std::string& call : observer_.calls())
    EXPECT_EQ(call.find("OnSignalingMessage"), std::string::npos) << call;
}

TEST_F(IceConnectionManagerTest, FrameThatCannotBeEncodedKeepsNoCallback) {
  // The node asks for encrypted messages but gives no key.
  signaling_test::TestChannelSettings settings;
  settings.encrypt_messages = true;
  node_->SetChannelSettings(settings);
  Make();
  ConnectAndOpen();
  struct Outcome {
    bool sent;
    int32_t id;
  };
  std::vector<Outcome> outcomes;
  OnQueue([&] {
    manager_->SendSignalingMsg(
        "publish", "{}", [](const std::string&) { ADD_FAILURE(); }, 0,
        [&outcomes](bool sent, int32_t, int32_t, int32_t id) {
          outcomes.push_back(Outcome{sent, id});
        });
  });
  OnQueue([] {});
  EXPECT_TRUE(node_->sent().empty());
  EXPECT_EQ(PendingAcks(), 0u);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].sent);
  EXPECT_EQ(outcomes[0].id, -1);
  EXPECT_TRUE(log_.AnyContains("Signaling message error, reason: " +
                               std::to_string(kSignalingFrameKeyEmpty)));

  // Messages that are never encrypted still go out, and the next request
  // with a callback that does leave gets the next id (the check took 0).
  OnQueue([&] {
    manager_->SendSignalingMsg(
        "NBRMediaMsg", "{}", [](const std::string&) {}, 1,
        [&outcomes](bool sent, int32_t, int32_t, int32_t id) {
          outcomes.push_back(Outcome{sent, id});
        });
  });
  OnQueue([] {});
  std::vector<SignalingFrameMessage> frames = Sent();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FALSE(frames[0].encrypted);
  EXPECT_EQ(frames[0].id, 1u);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[1].sent);
  EXPECT_EQ(outcomes[1].id, 1);
}

TEST_F(IceConnectionManagerTest, EncryptedChannelEncryptsWithItsKey) {
  signaling_test::TestChannelSettings settings;
  settings.encrypt_messages = true;
  settings.key_text = "AAECAwQFBgcICQoLDA0ODw==";
  node_->SetChannelSettings(settings);
  key_ = settings.key_text;
  Make();
  ConnectAndOpen();
  OnQueue([&] {
    manager_->SendSignalingMsg("joinRoom", R"({"a":1})", nullptr, 0, nullptr);
    manager_->SendSignalingMsg("p2p", R"({"b":2})", nullptr, 0, nullptr);
  });
  std::vector<SignalingFrameMessage> frames = Sent();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[0].encrypted);
  EXPECT_EQ(frames[0].body, R"({"a":1})");
  EXPECT_FALSE(frames[1].encrypted);
  // Without the key the node cannot read the encrypted one.
  SignalingFrameMessage unread;
  EXPECT_NE(codec_.Decode(node_->sent()[0].octets, "", &unread),
            kSignalingFrameOk);
}

TEST_F(IceConnectionManagerTest, ReceivePathDropsWhatItCannotUse) {
  Make();
  ConnectAndOpen();
  const std::string old_channel = node_->last_channel();
  observer_.Clear();
  SignalingFrameMessage push;
  push.name = "onAddStream";
  push.body = R"({"s":1})";

  // A body that is no JSON object.
  SignalingFrameMessage bad = push;
  bad.body = "[1]";
  Deliver(bad);
  // Octets that are no frame.
  node_->DeliverMessage(std::vector<char>{'\x01'});
  OnQueue([] {});
  // A good one.
  Deliver(push);
  EXPECT_EQ(observer_.calls(),
            std::vector<std::string>({"OnSignalingMessage(onAddStream,"
                                      "{\"s\":1},0)"}));

  // A frame on a channel that is no longer known.
  OnQueue([this] {
    manager_->Disconnect();
    manager_->Connect();
  });
  node_->DeliverOpen();
  OnQueue([] {});
  ASSERT_NE(node_->last_channel(), old_channel);
  observer_.Clear();
  Deliver(push, old_channel);
  EXPECT_TRUE(observer_.calls().empty());
  EXPECT_TRUE(
      log_.AnyContains("Receive data channel message, no connection "
                       "id: " +
                       old_channel));
}

TEST_F(IceConnectionManagerTest, StopConnectionsDropsCallbacksUnrun) {
  Make();
  ConnectAndOpen();
  OnQueue([&] {
    manager_->SendSignalingMsg(
        "publish", "{}", [](const std::string&) { ADD_FAILURE(); }, 0, nullptr);
  });
  EXPECT_EQ(PendingAcks(), 1u);
  OnQueue([this] { manager_->Disconnect(); });
  EXPECT_EQ(PendingAcks(), 0u);
  EXPECT_EQ(ConnectionId(), "");
  // Without a channel nothing is sent and nothing kept.
  node_->ClearSent();
  OnQueue([&] {
    manager_->SendSignalingMsg(
        "publish", "{}", [](const std::string&) { ADD_FAILURE(); }, 0,
        [](bool, int32_t, int32_t, int32_t) { ADD_FAILURE(); });
  });
  EXPECT_TRUE(node_->sent().empty());
  EXPECT_EQ(PendingAcks(), 0u);
}

TEST_F(IceConnectionManagerTest, QueriesFromOtherThreadsAndCloudProxy) {
  Make();
  EXPECT_EQ(manager_->GetRttEstimate(), 0);
  EXPECT_EQ(manager_->GetDataChannelType(), 0);
  EXPECT_EQ(manager_->GetSecurityMode(), 0);
  ConnectAndOpen();
  int32_t rtt = -1;
  std::thread other([&] { rtt = manager_->GetRttEstimate(); });
  other.join();
  EXPECT_EQ(rtt, 0);  // The channel has no transport to measure.
  EXPECT_EQ(manager_->GetDataChannelType(), 1);
  EXPECT_EQ(manager_->GetConnectionId(), node_->last_channel());

  observer_.Clear();
  OnQueue([this] { manager_->SetCloudProxyEnabled(true); });
  EXPECT_EQ(observer_.calls(),
            std::vector<std::string>({"OnConnectionInterrupted(3)"}));
  EXPECT_EQ(ConnectionId(), "");
  OnQueue([this] { EXPECT_TRUE(manager_->NeedsConnect()); });
}

}  // namespace ice_connection_manager_test
}  // namespace vexo
