#include "room/signaling/signaling_event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vexo {

namespace signaling_event_test {

template <typename T>
std::shared_ptr<T> Parse(int32_t kind, const std::string& body) {
  std::shared_ptr<SignalingEvent> event =
      ParseSignalingEvent(kind, body.data(), body.size());
  EXPECT_NE(event, nullptr) << body;
  return std::static_pointer_cast<T>(event);
}

}  // namespace signaling_event_test

TEST(SignalingEventTest, UserAttributesTriStatesAndServerMutes) {
  auto e = signaling_event_test::Parse<UpdateUserAttributesEvent>(
      kEventUpdateUserAttributes,
      R"({"clientId":"u","attributes":{"serverMuteAudio":2,)"
      R"("serverMuteVideo":5,"muteaudio":true}})");
  EXPECT_EQ(e->clientId, "u");
  EXPECT_EQ(e->serverMuteAudio, 0);
  EXPECT_EQ(e->serverMuteVideo, -1);
  EXPECT_EQ(e->muteAudio, 1);
  EXPECT_EQ(e->muteVideo, -1);
  EXPECT_EQ(e->enableAudio, -1);
  EXPECT_EQ(e->enableVideo, -1);
}

TEST(SignalingEventTest, StreamAttributesFallbackOnlyInsideItsObject) {
  auto e = signaling_event_test::Parse<UpdateStreamAttributesEvent>(
      kEventUpdateStreamAttributes,
      R"({"streamId":"s","elapse":3,"attributes":{"videoFallback":)"
      R"({"action":"drop","highest_width":640},"videostream":false}})");
  EXPECT_EQ(e->action, "drop");
  EXPECT_EQ(e->highest_width, 640);
  EXPECT_EQ(e->highest_height, -1);
  EXPECT_EQ(e->videostream, 0);
  EXPECT_EQ(e->audiostream, -1);
  EXPECT_EQ(e->firstFrameSessionId, -1);
  EXPECT_EQ(e->elapse, 3);
  auto flat = signaling_event_test::Parse<UpdateStreamAttributesEvent>(
      kEventUpdateStreamAttributes, R"({"attributes":{"action":"drop"}})");
  EXPECT_TRUE(flat->action.empty());
}

TEST(SignalingEventTest, UserListsKeepEveryoneAndSkipNonObjects) {
  auto list = signaling_event_test::Parse<UserConnectionListEvent>(
      kEventUserConnectionList,
      R"({"type":"t","timestamp":5,"userList":[{"clientId":"me"},1,)"
      R"({"clientId":"u"}]})");
  ASSERT_EQ(list->users.size(), 2u);
  EXPECT_EQ(list->users[0].clientId, "me");
  EXPECT_EQ(list->users[0].attributes.role, "normalUser");
  EXPECT_EQ(list->type, "t");
  EXPECT_EQ(list->timestamp, 5);
  auto leave = signaling_event_test::Parse<UserDisconnectionListEvent>(
      kEventUserDisconnectionList,
      R"({"userList":[{"clientId":"u","tag":"kickedByAdmin","code":3}]})");
  ASSERT_EQ(leave->users.size(), 1u);
  EXPECT_EQ(leave->users[0].tag, "kickedByAdmin");
  EXPECT_EQ(leave->users[0].code, 3);
}

TEST(SignalingEventTest, ConnectionControlMessage) {
  auto lower = signaling_event_test::Parse<ConnectionControlMessageEvent>(
      kEventConnectionControlMessage,
      R"({"type":"startp2p","roomId":"top","body":{"roomId":"inner",)"
      R"("peerUserId":"p"}})");
  EXPECT_EQ(lower->action, 0);
  EXPECT_EQ(lower->typeText, "startp2p");
  EXPECT_EQ(lower->roomId, "inner");
  EXPECT_EQ(lower->peerUserId, "p");
  auto stop = signaling_event_test::Parse<ConnectionControlMessageEvent>(
      kEventConnectionControlMessage, R"({"type":"StopP2P","body":7})");
  EXPECT_EQ(stop->action, 2);
}

TEST(SignalingEventTest, ScalarTypeRules) {
  auto probe = signaling_event_test::Parse<NetworkProbeResultEvent>(
      kEventNetworkProbeResult, R"({"downlink":true,"uplink":true})");
  EXPECT_FALSE(probe->downlink);
  EXPECT_TRUE(probe->uplink);
  probe = signaling_event_test::Parse<NetworkProbeResultEvent>(
      kEventNetworkProbeResult, R"({"downlink":3,"fraction_lost":0.25})");
  EXPECT_TRUE(probe->downlink);
  EXPECT_DOUBLE_EQ(probe->fraction_lost, 0.25);

  auto post = signaling_event_test::Parse<PostProcessingMessageEvent>(
      kEventPostProcessingMessage,
      R"({"type":"t","body":{"transcodeUid":12345,"taskId":"k"}})");
  EXPECT_EQ(post->processing.transcodeUid, "12345");
  EXPECT_EQ(post->processing.taskId, "k");
  post = signaling_event_test::Parse<PostProcessingMessageEvent>(
      kEventPostProcessingMessage, R"({"body":{"transcodeUid":"12345"}})");
  EXPECT_TRUE(post->processing.transcodeUid.empty());

  auto track = signaling_event_test::Parse<PushTrackEvent>(
      kEventPushTrack, R"({"streamId":"s","message":{"sdp":"x"}})");
  EXPECT_EQ(track->trackType, 2);
  EXPECT_EQ(track->relayMessage.sdp, "x");
  EXPECT_EQ(track->stream.streamId, "s");

  auto config = signaling_event_test::Parse<PushClientConfigEvent>(
      kEventPushClientConfig, R"({"params":{"a":1}})");
  EXPECT_TRUE(config->params.empty());
  config = signaling_event_test::Parse<PushClientConfigEvent>(
      kEventPushClientConfig, R"({"params":"p"})");
  EXPECT_EQ(config->params, "p");

  auto failed = signaling_event_test::Parse<StreamFailedEvent>(
      kEventStreamFailed, R"({"message":{"code":403,"message":"no"}})");
  EXPECT_EQ(failed->code, 403);
  EXPECT_EQ(failed->message, "no");
}

TEST(SignalingEventTest, InternalCustomMessageReadsP2pParams) {
  auto e = signaling_event_test::Parse<InternalCustomMessageEvent>(
      kEventInternalCustomMessage,
      R"({"roomId":"r","messageType":2,"fromUserId":"f",)"
      R"("p2pSessionId":"ps","candidate":["c"]})");
  EXPECT_EQ(e->roomId, "r");
  EXPECT_EQ(e->messageType, 2);
  EXPECT_EQ(e->p2p.p2pSessionId, "ps");
  EXPECT_EQ(e->p2p.p2pVersion, 3u);
  ASSERT_EQ(e->p2p.candidate.size(), 1u);
}

TEST(SignalingEventTest, KindsNamesAndFactories) {
  const std::pair<int32_t, const char*> kTable[] = {
      {1, "userConnection"},
      {2, "userConnectionList"},
      {3, "userDisconnection"},
      {4, "onUserTokenWillExpire"},
      {5, "userDisconnectionList"},
      {6, "onUpdateUserAttributes"},
      {7, "onAddStream"},
      {8, "onAddStreamList"},
      {9, "onPushStream"},
      {10, "onRemoveStream"},
      {11, "onRemoveStreamList"},
      {12, "streamControlMessage"},
      {13, "streamFailed"},
      {14, "onUpdateStreamAttributes"},
      {15, "onUpdateRoomAttributes"},
      {16, "onPushTrack"},
      {17, "onRemoveTrack"},
      {19, "postProcessingMessage"},
      {20, "engineControlMessage"},
      {21, "onCustomMessage"},
      {22, "p2p"},
      {23, "onStreamChannelChange"},
      {24, "connectionControlMessage"},
      {25, "onInternalCustomMessage"},
      {27, "onSceneConfig"},
      {28, "onNetworkProbeResult"},
      {29, "onForwardDstRoomUserKick"},
      {32, "onStreamPushedByOther"},
      {33, "onPushClientConfig"},
  };
  for (const auto& row : kTable) {
    std::shared_ptr<SignalingEvent> event = MakeSignalingEvent(row.first);
    ASSERT_NE(event, nullptr) << row.first;
    EXPECT_EQ(event->Kind(), row.first);
    EXPECT_EQ(event->Name(), row.second);
    std::shared_ptr<SignalingEvent> by_name =
        MakeSignalingEventByName(row.second);
    ASSERT_NE(by_name, nullptr) << row.second;
    // "onStreamPushedByOther" is read with the push-stream class.
    EXPECT_EQ(by_name->Kind(), row.first == 32 ? 9 : row.first);
  }
  for (int32_t unused : {0, 18, 26, 30, 31, 34})
    EXPECT_EQ(MakeSignalingEvent(unused), nullptr) << unused;
  EXPECT_EQ(MakeSignalingEventByName("nope"), nullptr);
}

TEST(SignalingEventTest, EngineControlMessageKeepsTheBodyText) {
  auto e = signaling_event_test::Parse<EngineControlMessageEvent>(
      kEventEngineControlMessage, R"({"b":1, "a":2})");
  EXPECT_EQ(e->messageText, "{\"a\":2,\"b\":1}\n");
  EXPECT_EQ(e->messageText, e->bodyText);
}

}  // namespace vexo
