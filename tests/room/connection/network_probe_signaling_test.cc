// The probe connection over the real signaling frame codec: a server request
// framed by SignalingFrameCodec reaches the listener and is answered with a
// compressed "-res" frame the codec reads back; acknowledgements find their
// requests by id.
#include "room/connection/network_probe_signaling.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "room/signaling/signaling_frame_codec.h"
#include "stats/network_probe/network_probe_connection_manager.h"

namespace vexo {
namespace network_probe_signaling_test_unit {

class InlineQueue : public ProbeWorkQueue {
 public:
  void Post(std::function<void()> task) override { task(); }
  void PostDelayed(int64_t, std::function<void()>, int64_t) override {}
  void Cancel(int64_t) override {}
  void PostAndWait(std::function<void()> task) override { task(); }
};

class FrameChannel : public ProbeChannel {
 public:
  std::string GetConnectionId() const override { return "probe-1"; }
  int32_t GetDataChannelType() const override { return 1; }
  std::string GetMessageKey() const override { return ""; }
  void Start(ProbeChannelObserver* observer) override { observer_ = observer; }
  void Stop() override {}
  void Send(std::vector<uint8_t> frame, int32_t) override {
    sent->push_back(std::move(frame));
  }
  std::shared_ptr<void> GetTransport() override { return nullptr; }

  ProbeChannelObserver* observer_ = nullptr;
  std::shared_ptr<std::vector<std::vector<uint8_t>>> sent =
      std::make_shared<std::vector<std::vector<uint8_t>>>();
};

class Listener : public NetworkProbeConnectionListener {
 public:
  void OnProbeConnected(const std::string&) override {}
  void OnProbeDisconnected(int32_t) override {}
  void OnSignalingEvent(const std::string& name,
                        const std::string& body) override {
    events.push_back(name + " " + body);
  }
  void OnCurrChannelNodeChange(const Json::Value&) override { ++changes; }
  std::vector<std::string> events;
  int changes = 0;
};

std::shared_ptr<const std::vector<uint8_t>> Frame(
    const SignalingFrameMessage& message) {
  SignalingFrameCodec codec;
  std::vector<char> octets;
  EXPECT_EQ(codec.Encode(message, "", &octets), kSignalingFrameOk);
  return std::make_shared<const std::vector<uint8_t>>(octets.begin(),
                                                      octets.end());
}

SignalingFrameMessage Read(const std::vector<uint8_t>& octets) {
  SignalingFrameCodec codec;
  SignalingFrameMessage message;
  EXPECT_EQ(codec.Decode(octets.data(), octets.size(), "", &message),
            kSignalingFrameOk);
  return message;
}

TEST(NetworkProbeSignalingTest, RequestsAcksAndRepliesOverTheRealCodec) {
  Listener listener;
  NetworkProbeConnectionManager manager(EngineContextRef(),
                                        MakeSignalingProbeFrameCodec());
  manager.SetListener(&listener);
  manager.SetWorkQueue(std::make_shared<InlineQueue>());
  auto owned = std::make_unique<FrameChannel>();
  FrameChannel* channel = owned.get();
  auto sent = channel->sent;
  manager.SetConnection(std::move(owned));
  manager.StartConnection();
  ASSERT_NE(channel->observer_, nullptr);

  std::string ack;
  manager.SendMessage("startNetworkProbe", "{\"appId\":\"app\"}",
                      [&](const std::string& body) { ack = body; });
  ASSERT_EQ(sent->size(), 1u);
  SignalingFrameMessage request = Read(sent->at(0));
  EXPECT_EQ(request.name, "startNetworkProbe");
  EXPECT_EQ(request.category, 3);
  EXPECT_TRUE(request.ack_wanted);
  EXPECT_EQ(request.id, 0u);

  SignalingFrameMessage answer;
  answer.category = 3;
  answer.has_id = true;
  answer.id = 0;
  answer.name = "startNetworkProbe";
  answer.body = "{\"code\":200}";
  channel->observer_->OnProbeChannelMessage("probe-1", Frame(answer));
  EXPECT_EQ(ack, "{\"code\":200}");

  SignalingFrameMessage push;
  push.category = 3;
  push.ack_wanted = true;
  push.id = 41;
  push.name = "onNetworkProbeResult";
  push.body = "{\"messageId\":\"m1\",\"roomId\":\"r\\\"1\",\"quality\":2}";
  channel->observer_->OnProbeChannelMessage("probe-1", Frame(push));
  ASSERT_EQ(listener.events.size(), 1u);
  EXPECT_EQ(listener.events[0], "onNetworkProbeResult " + push.body);
  ASSERT_EQ(sent->size(), 2u);
  SignalingFrameMessage reply = Read(sent->at(1));
  EXPECT_EQ(reply.name, "onNetworkProbeResult-res");
  EXPECT_TRUE(reply.has_id);
  EXPECT_FALSE(reply.ack_wanted);
  EXPECT_TRUE(reply.compressed);
  EXPECT_EQ(reply.id, 41u);
  Json::Value body;
  ASSERT_TRUE(Json::Reader().parse(reply.body, body)) << reply.body;
  EXPECT_EQ(body["messageId"].asString(), "m1");
  EXPECT_EQ(body["roomId"].asString(), "r\"1");
  EXPECT_FALSE(body.isMember("quality"));

  // Another connection's frames and undecodable octets are dropped.
  channel->observer_->OnProbeChannelMessage("probe-2", Frame(push));
  channel->observer_->OnProbeChannelMessage(
      "probe-1", std::make_shared<const std::vector<uint8_t>>(3, 0xff));
  EXPECT_EQ(listener.events.size(), 1u);
  EXPECT_EQ(sent->size(), 2u);
}

}  // namespace network_probe_signaling_test_unit
}  // namespace vexo
