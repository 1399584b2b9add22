#include "room/signaling/signaling_ack.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "room/signaling/signaling_request.h"

namespace vexo {

namespace signaling_ack_test {

std::shared_ptr<SignalingAck> Parse(int32_t kind, const std::string& body) {
  std::shared_ptr<SignalingAck> ack =
      ParseSignalingAck(kind, body.data(), body.size());
  EXPECT_NE(ack, nullptr) << body;
  return ack;
}

}  // namespace signaling_ack_test

TEST(SignalingAckTest, JoinDropsOwnEntryAndCountsRoomClients) {
  auto ack = signaling_ack_test::Parse(
      kAckJoinRoom,
      R"({"code":200,"clientId":"me","clientsDetail":[{"clientId":"me"},)"
      R"({"clientId":"u2","attributes":{"serverMuteAudio":2}},7,)"
      R"({"clientId":"u3"}],"config":{"srtp":true},)"
      R"("pingList":["a",1,"b"],"roomAttributes":{"bigRoomMode":true}})");
  auto* join = static_cast<JoinRoomAck*>(ack.get());
  EXPECT_EQ(join->code, 200);
  ASSERT_EQ(join->users.size(), 2u);
  EXPECT_EQ(join->users[0].clientId, "u2");
  EXPECT_EQ(join->users[0].attributes.serverMuteAudio, 2);
  EXPECT_EQ(join->users[1].clientId, "u3");
  EXPECT_EQ(join->configText, "{\"roomClients\":2,\"srtp\":true}\n");
  EXPECT_EQ(join->pingList, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(join->bigRoomMode);
}

TEST(SignalingAckTest, JoinConfigDefaults) {
  auto ack =
      signaling_ack_test::Parse(kAckJoinRoom, R"({"config":{"srtp":true}})");
  auto* join = static_cast<JoinRoomAck*>(ack.get());
  EXPECT_EQ(join->configText, "{\"roomClients\":0,\"srtp\":true}\n");
  const ServerClientConfig& c = join->config;
  EXPECT_TRUE(c.srtp);
  EXPECT_EQ(c.network_quality_priority, 1);
  EXPECT_DOUBLE_EQ(c.volume_scale, 1.0);
  EXPECT_EQ(c.first_frame_timeout, 10000);
  EXPECT_EQ(c.push_audio_timeout, 5000);
  EXPECT_EQ(c.push_video_timeout, 5000);
  EXPECT_EQ(c.ondemand_enable, -1);
  EXPECT_TRUE(c.ondemand_default);
  EXPECT_EQ(join->serverMuteAudio, -1);
}

TEST(SignalingAckTest, ServerClientConfigTable) {
  const struct {
    const char* config;
    int32_t first_frame;
    int32_t push_audio;
    int32_t ondemand_enable;
    bool ondemand_default;
  } kCases[] = {
      {R"({"engine_core_indicators":{"first_frame_timeout":0}})", 10000, 5000,
       -1, true},
      {R"({"engine_core_indicators":{"first_frame_timeout":3000}})", 3000, 5000,
       -1, true},
      {R"({"engine_core_indicators":{"push_audio_timeout":0}})", 10000, 0, -1,
       true},
      {R"({"engine_VPM":{"ondemand":{"default":-1}}})", 10000, 5000, -1, true},
      {R"({"engine_VPM":{"ondemand":{"default":0}}})", 10000, 5000, -1, false},
      {R"({"engine_VPM":{"ondemand":{"enable":false}}})", 10000, 5000, 0, true},
      {R"({"engine_VPM":{"ondemand":{"enable":1}}})", 10000, 5000, -1, true},
  };
  for (const auto& c : kCases) {
    auto ack = signaling_ack_test::Parse(
        kAckJoinRoom, std::string("{\"config\":") + c.config + "}");
    const ServerClientConfig& config =
        static_cast<JoinRoomAck*>(ack.get())->config;
    EXPECT_EQ(config.first_frame_timeout, c.first_frame) << c.config;
    EXPECT_EQ(config.push_audio_timeout, c.push_audio) << c.config;
    EXPECT_EQ(config.ondemand_enable, c.ondemand_enable) << c.config;
    EXPECT_EQ(config.ondemand_default, c.ondemand_default) << c.config;
  }
}

TEST(SignalingAckTest, ForwardStreamResults) {
  auto ack = signaling_ack_test::Parse(
      kAckForwardStream,
      R"({"forwardStreamResults":[{"code":200,"dstRoomId":"d",)"
      R"("forwardStreamType":"stop"},{"forwardStreamType":"Stop"}]})");
  const auto& results =
      static_cast<ForwardStreamAck*>(ack.get())->forwardStreamResults;
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].code, 200);
  EXPECT_EQ(results[0].dstRoomId, "d");
  EXPECT_EQ(results[0].forwardStreamType, 2);
  EXPECT_EQ(results[1].code, 0);
  EXPECT_TRUE(results[1].dstRoomId.empty());
  EXPECT_EQ(results[1].forwardStreamType, 0);
}

TEST(SignalingAckTest, StreamAcks) {
  auto push = signaling_ack_test::Parse(
      kAckStartPushStream,
      R"({"config":{"srtp":true},"message":"m","relayMessage":{"sdp":"x"}})");
  auto* start = static_cast<StartPushStreamAck*>(push.get());
  EXPECT_EQ(start->configText, "{\"srtp\":true}\n");
  EXPECT_TRUE(start->config.srtp);
  EXPECT_EQ(start->relayMessage.sdp, "x");
  auto subscribe = signaling_ack_test::Parse(
      kAckSubscribe, R"({"streamId":"s","msIP":"1.1.1.1"})");
  EXPECT_EQ(static_cast<SubscribeAck*>(subscribe.get())->msIP, "1.1.1.1");
  auto publish = signaling_ack_test::Parse(
      kAckPublish, R"({"streamId":"s","relayMessage":{"sequenceId":3}})");
  EXPECT_EQ(static_cast<PublishAck*>(publish.get())->streamId, "s");
  EXPECT_EQ(static_cast<PublishAck*>(publish.get())->relayMessage.sequenceId,
            3);
  auto config = signaling_ack_test::Parse(
      kAckGetClientConfig,
      R"({"config":{"a":1},"clientSceneConfig":{"multiSceneConfig":{"b":2}}})");
  auto* get = static_cast<GetClientConfigAck*>(config.get());
  EXPECT_EQ(get->configText, "{\"a\":1}\n");
  EXPECT_EQ(get->multiSceneConfigText, "{\"b\":2}\n");
}

TEST(SignalingAckTest, EveryRequestKindMapsToItsAck) {
  const std::pair<int32_t, int32_t> kMap[] = {
      {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},
      {8, 8},   {9, 9},   {10, 11}, {11, 12}, {13, 13}, {14, 14}, {20, 15},
      {21, 16}, {22, 17}, {23, 18}, {24, 19}, {25, 20}, {26, 21}, {27, 22},
      {28, 23}, {29, 24}, {30, 25}, {31, 26}, {32, 27}, {33, 28}, {41, 29},
  };
  for (const auto& m : kMap) {
    std::shared_ptr<SignalingAck> ack = MakeSignalingAckForRequest(m.first);
    ASSERT_NE(ack, nullptr) << m.first;
    EXPECT_EQ(ack->Kind(), m.second) << m.first;
  }
  EXPECT_EQ(MakeSignalingAckForRequest(kRequestP2pUserMessage), nullptr);
  EXPECT_EQ(MakeSignalingAckForRequest(15), nullptr);
  EXPECT_EQ(MakeSignalingAckForRequest(16), nullptr);
  EXPECT_EQ(MakeSignalingAck(10), nullptr);
}

TEST(SignalingAckTest, NonObjectBodiesAreRefused) {
  const std::string kBodies[] = {"", "[1,2]", "{\"code\":", "7",
                                 std::string("\0{}", 3)};
  for (const std::string& body : kBodies)
    EXPECT_EQ(ParseSignalingAck(kAckJoinRoom, body.data(), body.size()),
              nullptr);
  auto ack = signaling_ack_test::Parse(kAckLeaveRoom, R"({"code":"200"})");
  EXPECT_EQ(ack->code, 0);
}

}  // namespace vexo
