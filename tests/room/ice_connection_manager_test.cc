#include "room/ice_connection_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "room/in_memory_signaling_channel.h"
#include "room/signaling_frame_codec.h"
#include "tests/room/signaling_manager_test_support.h"

namespace vexo {
namespace ice_connection_manager_test {

// Records what the manager reports, as "Name(args)" texts.
class RecordingObserver : public ICEConnectionManagerObserver {
 public:
  void OnConnecting() override { Add("OnConnecting()"); }
  void OnReconnecting() override { Add("OnReconnecting()"); }
  void OnConnected(const std::string& id) override {
    Add("OnConnected(" + id + ")");
  }
  void OnReconnected(const std::string& id) override {
    Add("OnReconnected(" + id + ")");
  }
  void OnDisconnected(int32_t reason) override {
    Add("OnDisconnected(" + std::to_string(reason) + ")");
  }
  void OnConnectionFailed() override { Add("OnConnectionFailed()"); }
  void OnP2PStopped() override { Add("OnP2PStopped()"); }
  void OnP2PSelected() override { Add("OnP2PSelected()"); }
  void OnP2PDeselected() override { Add("OnP2PDeselected()"); }
  void OnServerNodeAddress(const std::string& address) override {
    Add("OnServerNodeAddress(" + address + ")");
  }
  void OnDataChannelMessage(const std::string& name,
                            const std::string& body,
                            int32_t channel_type) override {
    Add("OnDataChannelMessage(" + name + "," + body + "," +
        std::to_string(channel_type) + ")");
  }
  void OnParsedSignalingEvent(std::shared_ptr<SignalingEvent>) override {
    Add("OnParsedSignalingEvent()");
  }
  void GetConfig() override { Add("GetConfig()"); }
  bool SetInterrupted(bool interrupted) override {
    Add(std::string("SetInterrupted(") + (interrupted ? "1" : "0") + ")");
    return true;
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
        node_(std::make_shared<InMemorySignalingNode>()) {
    queue_->Start();
    OnQueue([this] {
      manager_ = std::make_unique<ICEConnectionManager>(engine_, queue_,
                                                        nullptr, node_);
      manager_->SetObserver(&observer_);
    });
  }
  ~IceConnectionManagerTest() override {
    OnQueue([this] { manager_.reset(); });
    queue_->Stop();
  }
  void OnQueue(std::function<void()> task) {
    queue_->PostTaskAndWait(SourceLocation("ice_test", __LINE__),
                            std::move(task));
  }
  void ConnectAndOpen() {
    OnQueue([this] { manager_->Connect(); });
    node_->last_channel()->DeliverOpen();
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
  void Deliver(const SignalingFrameMessage& frame,
               InMemorySignalingChannel* channel = nullptr) {
    std::vector<char> octets;
    ASSERT_EQ(codec_.Encode(frame, key_, &octets), kSignalingFrameOk);
    (channel ? channel : node_->last_channel().get())
        ->DeliverMessage(std::move(octets));
    OnQueue([] {});
  }
  size_t PendingAcks() {
    size_t count = 0;
    OnQueue([&] { count = manager_->PendingAckCount(); });
    return count;
  }

  EngineContextRef engine_;
  std::shared_ptr<TaskQueue> queue_;
  std::shared_ptr<InMemorySignalingNode> node_;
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
  ConnectAndOpen();
  EXPECT_EQ(
      observer_.calls(),
      std::vector<std::string>({"GetConfig()", "OnConnecting()",
                                "OnServerNodeAddress(127.0.0.1)",
                                "SetInterrupted(0)", "OnConnected(conn-1)"}));
  observer_.Clear();
  node_->last_channel()->DeliverClosed();
  OnQueue([] {});
  EXPECT_TRUE(manager_->NeedsConnect());
  EXPECT_FALSE(manager_->NeedsConnect());
  ConnectAndOpen();
  EXPECT_EQ(observer_.calls(),
            std::vector<std::string>(
                {"OnDisconnected(0)", "GetConfig()", "OnReconnecting()",
                 "OnServerNodeAddress(127.0.0.1)", "OnReconnected(conn-2)"}));
  EXPECT_FALSE(manager_->NeedsConnect());
  EXPECT_EQ(manager_->GetConnectionId(), "conn-2");
}

TEST_F(IceConnectionManagerTest, RefusedChannelIsAFailedAttempt) {
  node_->SetRefuseOpen(true);
  OnQueue([this] { manager_->Connect(); });
  EXPECT_EQ(observer_.calls(),
            std::vector<std::string>(
                {"GetConfig()", "OnConnecting()", "OnConnectionFailed()"}));
  EXPECT_EQ(manager_->GetConnectionId(), "");
}

TEST_F(IceConnectionManagerTest, MessageIdsCountOnlyRequestsWithCallbacks) {
  ConnectAndOpen();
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
  EXPECT_EQ(frames[0].id, 0u);
  EXPECT_FALSE(frames[1].ack_wanted);
  EXPECT_EQ(frames[2].name, "subscribe");
  EXPECT_EQ(frames[2].id, 1u);
  EXPECT_TRUE(log_.AnyContains("SendSignalingMsg p2p channel is not ready."));
  EXPECT_EQ(PendingAcks(), 2u);

  // Acknowledgements in any order, each callback once; unknown ids ignored.
  SignalingFrameMessage ack;
  ack.has_id = true;
  ack.name = "subscribe-res";
  ack.id = 1;
  ack.body = R"({"code":0})";
  Deliver(ack);
  Deliver(ack);
  ack.id = 7;
  Deliver(ack);
  ack.id = 0;
  ack.name = "publish-res";
  ack.body = R"({"code":1})";
  Deliver(ack);
  EXPECT_EQ(answers,
            std::vector<std::string>({R"({"code":0})", R"({"code":1})"}));
  EXPECT_EQ(PendingAcks(), 0u);
  // Acknowledgement frames never reach the observer.
  for (const std::string& call : observer_.calls())
    EXPECT_EQ(call.find("OnDataChannelMessage"), std::string::npos) << call;
}

TEST_F(IceConnectionManagerTest, FrameThatCannotBeEncodedKeepsNoCallback) {
  // The node asks for encrypted messages but gives no key.
  InMemoryChannelSettings settings;
  settings.encrypt_messages = true;
  node_->SetChannelSettings(settings);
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
  EXPECT_TRUE(log_.AnyContains(
      "Encode signaling frame failed, name: publish, result: " +
      std::to_string(kSignalingFrameKeyEmpty)));

  // Messages that are never encrypted still go out, and the first request
  // with a callback that does leave gets id 0.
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
  EXPECT_EQ(frames[0].id, 0u);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[1].sent);
  EXPECT_EQ(outcomes[1].id, 0);
}

TEST_F(IceConnectionManagerTest, EncryptedChannelEncryptsWithItsKey) {
  InMemoryChannelSettings settings;
  settings.encrypt_messages = true;
  settings.key_text = "AAECAwQFBgcICQoLDA0ODw==";
  node_->SetChannelSettings(settings);
  key_ = settings.key_text;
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
}

TEST_F(IceConnectionManagerTest, ReceivePathDropsWhatItCannotUse) {
  ConnectAndOpen();
  std::shared_ptr<InMemorySignalingChannel> old_channel = node_->last_channel();
  observer_.Clear();
  SignalingFrameMessage push;
  push.name = "onAddStream";
  push.body = R"({"s":1})";

  // A body that is no JSON object.
  SignalingFrameMessage bad = push;
  bad.body = "[1]";
  Deliver(bad);
  // Octets that are no frame.
  node_->last_channel()->DeliverMessage(std::vector<char>{'\x01'});
  OnQueue([] {});
  // A good one.
  Deliver(push);
  EXPECT_EQ(observer_.calls(),
            std::vector<std::string>({"OnDataChannelMessage(onAddStream,"
                                      "{\"s\":1},0)"}));
  EXPECT_TRUE(log_.AnyContains("reason: 11"));
  EXPECT_TRUE(log_.AnyContains("Decode signaling frame failed, result: "));

  // A frame on a channel that is no longer current.
  OnQueue([this] { manager_->Connect(); });
  node_->last_channel()->DeliverOpen();
  OnQueue([] {});
  observer_.Clear();
  // The old channel was closed: it delivers nothing more.
  EXPECT_TRUE(old_channel->closed());
  Deliver(push, old_channel.get());
  EXPECT_TRUE(observer_.calls().empty());
}

TEST_F(IceConnectionManagerTest, StopConnectionsDropsCallbacksUnrun) {
  ConnectAndOpen();
  OnQueue([&] {
    manager_->SendSignalingMsg(
        "publish", "{}", [](const std::string&) { ADD_FAILURE(); }, 0, nullptr);
  });
  EXPECT_EQ(PendingAcks(), 1u);
  OnQueue([this] { manager_->Disconnect(); });
  EXPECT_EQ(PendingAcks(), 0u);
  EXPECT_EQ(manager_->GetConnectionId(), "");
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

TEST_F(IceConnectionManagerTest, RttFromAnotherThreadAndNodeChange) {
  InMemoryChannelSettings settings;
  settings.rtt_ms = 42;
  settings.data_channel_type = 1;
  node_->SetChannelSettings(settings);
  EXPECT_EQ(manager_->GetRttEstimate(), 0);
  ConnectAndOpen();
  int32_t rtt = 0;
  std::thread other([&] { rtt = manager_->GetRttEstimate(); });
  other.join();
  EXPECT_EQ(rtt, 42);
  EXPECT_EQ(manager_->GetDataChannelType(), 1);

  observer_.Clear();
  node_->last_channel()->DeliverNodeChange();
  OnQueue([] {});
  EXPECT_EQ(observer_.calls(),
            std::vector<std::string>(
                {"OnDisconnected(1)", "GetConfig()", "OnReconnecting()"}));
  OnQueue([this] { manager_->ChangeCloudProxy(true); });
  EXPECT_TRUE(manager_->cloud_proxy_on());
  EXPECT_EQ(observer_.calls().back(), "OnDisconnected(3)");
}

}  // namespace ice_connection_manager_test
}  // namespace vexo
