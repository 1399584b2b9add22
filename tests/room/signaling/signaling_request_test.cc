#include "room/signaling/signaling_request.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "room/signaling/signaling_message.h"
#include "room/signaling/signaling_secret_mask.h"

namespace vexo {
namespace {

TEST(SignalingRequestTest, Base64MatchesRfc4648Vectors) {
  const struct {
    const char* in;
    const char* out;
  } kVectors[] = {{"", ""},
                  {"f", "Zg=="},
                  {"fo", "Zm8="},
                  {"foo", "Zm9v"},
                  {"foob", "Zm9vYg=="},
                  {"fooba", "Zm9vYmE="},
                  {"foobar", "Zm9vYmFy"}};
  for (const auto& v : kVectors)
    EXPECT_EQ(Base64Encode(v.in), v.out) << v.in;
}

TEST(SignalingRequestTest, AuthorizationValue) {
  EXPECT_EQ(BuildAuthorizationValue("tok", "app", "room", "user"),
            "Bearer tok");
  EXPECT_EQ(BuildAuthorizationValue("", "app", "room", "user"),
            "Basic " + Base64Encode("app:room:user"));
}

TEST(SignalingRequestTest, EmptyLeaveRoomBody) {
  LeaveRoomRequest request;
  EXPECT_EQ(request.ToJsonText(),
            "{\"Authorization\":\"\",\"elapse\":0,\"eventSessionId\":\"\","
            "\"roomId\":\"\",\"sessionId\":\"\"}\n");
}

// Checked once against python3 json.dumps(sort_keys=True,
// separators=(',', ':')) plus a line feed.
TEST(SignalingRequestTest, DefaultJoinBody) {
  JoinRoomRequest request;
  request.roomId = "r";
  request.sessionId = "s";
  request.Authorization = "Bearer t";
  EXPECT_EQ(
      request.ToJsonText(),
      "{\"Authorization\":\"Bearer t\",\"elapse\":0,\"options\":{"
      "\"enableAutoSubscribe\":true,\"enableBigRoomMode\":true,\"enableP2P\":"
      "true,\"enableSceneConfigV2\":true,\"enableUnBundleMode\":true,"
      "\"subFallbackOption\":-1,\"supportTokenExpireCallBack\":true},"
      "\"params\":{\"audioPerfProfile\":\"0\",\"memorySize\":0},\"roomId\":"
      "\"r\",\"sessionId\":\"s\",\"timestamp\":0,\"userAttributes\":{"
      "\"enableaudio\":true,\"enablevideo\":true,\"role\":\"normalUser\"}}\n");
  EXPECT_EQ(request.Name(), "joinRoom");
  request.name = "reconnected";
  EXPECT_EQ(request.Name(), "reconnected");
}

TEST(SignalingRequestTest, JoinOptionalMembers) {
  JoinRoomRequest request;
  request.eventSessionId = "e";
  request.controlMessage = "{\"a\":1 /* kept */}";
  request.sdpInfo.sdp = "v=0";
  request.subChannels = {"c1", "c2"};
  request.supportTokenExpireCallBack = false;
  Json::Value body = request.ToJson();
  EXPECT_EQ(body["eventSessionId"].asString(), "e");
  EXPECT_EQ(body["controlMessage"]["a"].asInt(), 1);
  EXPECT_EQ(body["sdpInfo"]["sdp"].asString(), "v=0");
  EXPECT_EQ(body["sdpInfo"]["mode"].asInt(), 0);
  EXPECT_FALSE(body["sdpInfo"].isMember("msid"));
  EXPECT_EQ(body["channelInfo"]["subChannels"][1].asString(), "c2");
  EXPECT_FALSE(body["options"]["supportTokenExpireCallBack"].asBool());
  request.controlMessage = "{broken";
  EXPECT_FALSE(request.ToJson().isMember("controlMessage"));
}

TEST(SignalingRequestTest, UpdateUserAttributesTriStates) {
  const struct {
    int32_t muteaudio;
    int32_t enable_unbundle;
    const char* attributes;
  } kCases[] = {
      {-1, -1, "{}\n"},
      {0, -1, "{\"muteaudio\":false}\n"},
      {1, -1, "{\"muteaudio\":true}\n"},
      {7, 7, "{\"enableUnBundleMode\":true,\"muteaudio\":false}\n"},
      {-1, 0, "{\"enableUnBundleMode\":false}\n"},
  };
  for (const auto& c : kCases) {
    UpdateUserAttributesRequest request;
    request.muteaudio = c.muteaudio;
    request.enableUnBundleMode = c.enable_unbundle;
    EXPECT_EQ(CompactJsonText(request.ToJson()["attributes"]), c.attributes)
        << c.muteaudio << " " << c.enable_unbundle;
  }
}

TEST(SignalingRequestTest, ForwardStreamOperations) {
  ForwardStreamRequest request;
  request.roomId = "r";
  request.sessionId = "s";
  request.operation = 1;
  request.destinations = {{"t", "d"}};
  EXPECT_EQ(request.ToJsonText(),
            "{\"forwardStreamType\":\"stop\",\"roomId\":\"r\"}\n");
  request.operation = 0;
  request.destinations.clear();
  EXPECT_EQ(request.ToJsonText(),
            "{\"dstRoomInfos\":[],\"forwardStreamType\":\"start\","
            "\"roomId\":\"r\"}\n");
  request.operation = 2;
  request.destinations = {{"Bearer x", "d1"}};
  Json::Value body = request.ToJson();
  EXPECT_EQ(body["forwardStreamType"].asString(), "update");
  EXPECT_EQ(body["dstRoomInfos"][0]["dstRoomId"].asString(), "d1");
  EXPECT_EQ(body["dstRoomInfos"][0]["dstToken"].asString(), "Bearer x");
  request.operation = 9;
  EXPECT_FALSE(request.ToJson().isMember("forwardStreamType"));
}

TEST(SignalingRequestTest, ListsAreWrittenEvenWhenEmpty) {
  UpdateSubscribeRequest update;
  EXPECT_TRUE(update.ToJson()["streamList"].isArray());
  EXPECT_EQ(update.ToJson()["config"]["qualityLayer"].size(), 4u);
  UpdateSubscribeStreamChannelRequest channel;
  EXPECT_TRUE(channel.ToJson()["subChannels"].isArray());
}

TEST(SignalingRequestTest, PublishAndSubscribeConditionalMembers) {
  PublishRequest publish;
  publish.feedbackInfo.msIP = "1.2.3.4";
  Json::Value body = publish.ToJson();
  EXPECT_FALSE(body.isMember("feedbackInfo"));
  EXPECT_FALSE(body.isMember("streamId"));
  EXPECT_TRUE(body.isMember("initStreamId"));
  EXPECT_TRUE(body.isMember("sdpInfo"));
  EXPECT_FALSE(body["attributes"].isMember("sourceSSRCs"));
  publish.feedbackInfo.message = "m";
  publish.attributes.sourceSsrcs.sourceKind = "ssrc";
  publish.attributes.sourceSsrcs.video = 7;
  body = publish.ToJson();
  EXPECT_EQ(body["feedbackInfo"]["msIP"].asString(), "1.2.3.4");
  EXPECT_EQ(body["attributes"]["sourceSSRCs"]["video"][0].asUInt(), 7u);
  SubscribeRequest subscribe;
  subscribe.config.fallbackOption = 2;
  body = subscribe.ToJson();
  EXPECT_EQ(body["config"]["fallbackOption"].asInt(), 2);
  EXPECT_FALSE(body.isMember("peerConnectionId"));
}

TEST(SignalingRequestTest, ControlMessageBodies) {
  ControlMessageRequest with_url(
      R"({"transcodeMeta":{"transcode":{"url":"rtmp://x"}},"k":1})");
  with_url.taskId = "t";
  with_url.roomId = "r";
  EXPECT_EQ(with_url.url, "rtmp://x");
  Json::Value body = with_url.ToJson();
  EXPECT_EQ(body["k"].asInt(), 1);
  EXPECT_EQ(body["taskId"].asString(), "t");
  EXPECT_EQ(body["roomId"].asString(), "r");
  EXPECT_TRUE(body.isMember("elapse"));

  ControlMessageRequest no_transcode(R"({"transcodeMeta":{"transcode":1}})");
  EXPECT_TRUE(no_transcode.url.empty());
  EXPECT_TRUE(no_transcode.ToJson().isMember("taskId"));

  ControlMessageRequest empty;
  EXPECT_EQ(empty.ToJsonText(), "{}\n");
  ControlMessageRequest array("[1]");
  EXPECT_TRUE(array.ToJson().isArray());
  ControlMessageRequest broken("{\"a\":");
  EXPECT_FALSE(broken.ToJson().isMember("taskId"));
}

TEST(SignalingRequestTest, MessageRequestsWithoutBaseKeys) {
  P2pRequest p2p;
  p2p.roomId = "r";
  p2p.sessionId = "s";
  p2p.eventSessionId = "e";
  EXPECT_EQ(p2p.ToJsonText(),
            "{\"app\":\"\",\"binary\":false,\"dir\":0,\"err\":0,\"from\":\"\","
            "\"id\":0,\"msg\":\"\",\"room\":\"\",\"s2e_time\":0,\"s2s_time\":0,"
            "\"time\":0,\"to\":\"\",\"type\":0,\"ver\":0}\n");
  InternalCustomMessageRequest internal;
  Json::Value body = internal.ToJson();
  EXPECT_FALSE(body.isMember("peerUserIdList"));
  EXPECT_FALSE(body.isMember("candidate"));
  EXPECT_EQ(body["p2pVersion"].asUInt(), 3u);
  internal.peerUserIdList = {"p"};
  internal.p2p.candidate = {"c"};
  body = internal.ToJson();
  EXPECT_EQ(body["peerUserIdList"][0].asString(), "p");
  EXPECT_EQ(body["candidate"][0].asString(), "c");
  ReportMessageRequest report("r", "P2PFail", "why");
  EXPECT_EQ(report.ToJson()["body"]["message"].asString(), "why");
  EXPECT_EQ(report.ToJson()["roomId"].asString(), "r");
  EXPECT_FALSE(report.ToJson().isMember("elapse"));
  LoginRequest login;
  EXPECT_EQ(login.ToJson()["params"].size(), 14u);
}

TEST(SignalingRequestTest, KindsAndNames) {
  std::vector<std::shared_ptr<SignalingRequest>> requests = {
      std::make_shared<JoinRoomRequest>(),
      std::make_shared<LeaveRoomRequest>(),
      std::make_shared<PublishRequest>(),
      std::make_shared<SubscribeRequest>(),
      std::make_shared<UpdateSubscribeRequest>(),
      std::make_shared<UnpublishRequest>(),
      std::make_shared<UnsubscribeRequest>(),
      std::make_shared<UpdateStreamAttributesRequest>(),
      std::make_shared<UpdateUserAttributesRequest>(),
      std::make_shared<ControlMessageRequest>(),
      std::make_shared<CustomMessageRequest>(),
      std::make_shared<P2pRequest>(),
      std::make_shared<UpdatePublishStreamChannelRequest>(),
      std::make_shared<UpdateSubscribeStreamChannelRequest>(),
      std::make_shared<ReportMessageRequest>(),
      std::make_shared<InternalCustomMessageRequest>(),
      std::make_shared<LoginRequest>(),
      std::make_shared<LogoutRequest>(),
      std::make_shared<RegisterAsServerRequest>(),
      std::make_shared<SetServerParamsRequest>(),
      std::make_shared<GetPeerOnlineStatusRequest>(),
      std::make_shared<StartNetworkProbeRequest>(),
      std::make_shared<StopNetworkProbeRequest>(),
      std::make_shared<ForwardStreamRequest>(),
      std::make_shared<StartPushStreamRequest>(),
      std::make_shared<StopPushStreamRequest>(),
      std::make_shared<StartPullStreamRequest>(),
      std::make_shared<UpdatePullStreamRequest>(),
      std::make_shared<StopPullStreamRequest>(),
      std::make_shared<UpdateTokenRequest>(),
      std::make_shared<GetClientConfigRequest>(),
  };
  const std::pair<int32_t, const char*> kExpected[] = {
      {1, "joinRoom"},
      {2, "leaveRoom"},
      {3, "publish"},
      {4, "subscribe"},
      {5, "updateSubscribe"},
      {6, "unpublish"},
      {7, "unsubscribe"},
      {8, "updateStreamAttributes"},
      {9, "updateUserAttributes"},
      {10, "controlMessage"},
      {11, "customMessage"},
      {12, "p2p"},
      {13, "updatePublishStreamChannel"},
      {14, "updateSubscribeStreamChannel"},
      {15, "reportMessage"},
      {16, "internalCustomMessage"},
      {20, "login"},
      {21, "logout"},
      {22, "registerAsServer"},
      {23, "setServerParams"},
      {24, "getPeerOnlineStatus"},
      {25, "startNetworkProbe"},
      {26, "stopNetworkProbe"},
      {27, "forwardStream"},
      {28, "startPushStream"},
      {29, "stopPushStream"},
      {30, "startPullStream"},
      {31, "updatePullStream"},
      {32, "stopPullStream"},
      {33, "updateToken"},
      {41, "getClientConfig"},
  };
  ASSERT_EQ(requests.size(), sizeof(kExpected) / sizeof(kExpected[0]));
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i]->Kind(), kExpected[i].first);
    EXPECT_EQ(requests[i]->Name(), kExpected[i].second);
    EXPECT_TRUE(requests[i]->ToJson().isObject()) << kExpected[i].second;
  }
}

TEST(SignalingRequestTest, ValidJsonText) {
  EXPECT_FALSE(IsValidJsonText(""));
  EXPECT_TRUE(IsValidJsonText("[]"));
  EXPECT_TRUE(IsValidJsonText("{\"a\":1}"));
  EXPECT_FALSE(IsValidJsonText("{\"a\":"));
}

TEST(SignalingSecretMaskTest, AuthorizationKeepsItsScheme) {
  EXPECT_EQ(MaskAuthorizationValue("Bearer abc"), "Bearer ******");
  EXPECT_EQ(MaskAuthorizationValue("Basic " + Base64Encode("a:r:u")),
            "Basic ******");
  EXPECT_EQ(MaskAuthorizationValue("raw"), "******");
  EXPECT_EQ(MaskAuthorizationValue(""), "");
}

TEST(SignalingSecretMaskTest, SdpSecrets) {
  const std::string sdp =
      "v=0\r\na=ice-ufrag:abc\r\na=ice-pwd:topsecret\r\nm=audio\r\n"
      "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:KEYKEY|2^20|1:32\r\n"
      "a=ice-pwd:second";
  EXPECT_EQ(MaskSdpSecrets(sdp),
            "v=0\r\na=ice-ufrag:abc\r\na=ice-pwd:******\r\nm=audio\r\n"
            "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:******|2^20|1:32\r\n"
            "a=ice-pwd:******");
  EXPECT_EQ(MaskSdpSecrets("no secrets"), "no secrets");
}

TEST(SignalingSecretMaskTest, JoinBodyCopyIsMaskedAndRequestIsNot) {
  JoinRoomRequest request;
  request.Authorization = "Bearer secret-token";
  request.sdpInfo.sdp = "a=ice-pwd:pw1\r\n";
  std::string masked = MaskedRequestText(request);
  EXPECT_EQ(masked.find("secret-token"), std::string::npos);
  EXPECT_EQ(masked.find("pw1"), std::string::npos);
  EXPECT_NE(masked.find("\"Authorization\":\"Bearer ******\""),
            std::string::npos);
  EXPECT_NE(request.ToJsonText().find("secret-token"), std::string::npos);
  UpdateTokenRequest token;
  token.token = "Basic xyz";
  EXPECT_NE(MaskedRequestText(token).find("\"token\":\"Basic ******\""),
            std::string::npos);
  ForwardStreamRequest forward;
  forward.destinations = {{"Bearer dst-secret", "d"}};
  EXPECT_EQ(MaskedRequestText(forward).find("dst-secret"), std::string::npos);
}

TEST(SignalingSecretMaskTest, SignatureIsMaskedAtAnyDepthAndEmptyOneKept) {
  Json::Value body;
  body["signature"] = "sig-secret";
  body["params"]["signature"] = "nested-secret";
  body["list"][0]["signature"] = "";
  body["signatureless"] = "kept";
  const Json::Value masked = MaskSignalingBody(body);
  EXPECT_EQ(masked["signature"].asString(), "******");
  EXPECT_EQ(masked["params"]["signature"].asString(), "******");
  EXPECT_EQ(masked["list"][0]["signature"].asString(), "");
  EXPECT_EQ(masked["signatureless"].asString(), "kept");
  EXPECT_EQ(body["signature"].asString(), "sig-secret");
}

TEST(SignalingSecretMaskTest, PushUrlKeepsSchemeHostAndPort) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"rtmp://push.example.test:1935/live/stream-key?sign=abc",
       "rtmp://push.example.test:1935/******"},
      {"rtmps://user:secret@cdn.example.test/app/key",
       "rtmps://cdn.example.test/******"},
      {"rtmp://[::1]:1935/live/k", "rtmp://[::1]:1935/******"},
      {"rtmp://host.test", "rtmp://host.test/******"},
      {"rtmp://host.test?key=1", "rtmp://host.test/******"},
      {"no-scheme/live/key", "******"},
      {"://host/key", "******"},
      {"", ""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(MaskPushUrl(c.in), c.out) << c.in;
}

TEST(SignalingSecretMaskTest, TranscodingBodyCopyHidesAuthInfoAndStreamKeys) {
  Json::Value body;
  body["type"] = "controlMessage";
  body["body"]["authInfo"] = "app-auth-secret";
  body["body"]["transcodeMeta"]["url"] = "rtmp://cdn.test:1935/live/key-1";
  body["body"]["pushURL"] = "rtmp://cdn.test/live/key-2";
  body["body"]["list"][0]["transcode_url"] = "rtmp://cdn.test:80/a/key-3";
  body["body"]["emptyAuth"]["authInfo"] = "";
  body["body"]["urlish"] = "rtmp://cdn.test/live/kept";
  const Json::Value masked = MaskSignalingBody(body);
  EXPECT_EQ(masked["body"]["authInfo"].asString(), "******");
  EXPECT_EQ(masked["body"]["transcodeMeta"]["url"].asString(),
            "rtmp://cdn.test:1935/******");
  EXPECT_EQ(masked["body"]["pushURL"].asString(), "rtmp://cdn.test/******");
  EXPECT_EQ(masked["body"]["list"][0]["transcode_url"].asString(),
            "rtmp://cdn.test:80/******");
  EXPECT_EQ(masked["body"]["emptyAuth"]["authInfo"].asString(), "");
  EXPECT_EQ(masked["body"]["urlish"].asString(), "rtmp://cdn.test/live/kept");
  // The body that is sent keeps its values.
  EXPECT_EQ(body["body"]["authInfo"].asString(), "app-auth-secret");
  EXPECT_EQ(body["body"]["pushURL"].asString(), "rtmp://cdn.test/live/key-2");

  const std::string text = MaskSignalingText(CompactJsonText(body));
  EXPECT_EQ(text.find("app-auth-secret"), std::string::npos) << text;
  EXPECT_EQ(text.find("key-1"), std::string::npos) << text;
  EXPECT_EQ(text.find("key-2"), std::string::npos) << text;
}

TEST(SignalingSecretMaskTest, TranscodingTextThatIsNoJsonIsMaskedToo) {
  const std::string text =
      "{\"authInfo\": \"app-secret\", \"pushURL\":\"rtmp://h.test:1935/l/key\""
      ", \"url\":\"rtmp://u:p@h.test/l/k2\",";
  EXPECT_EQ(
      MaskSignalingText(text),
      "{\"authInfo\": \"******\", \"pushURL\":\"rtmp://h.test:1935/******\""
      ", \"url\":\"rtmp://h.test/******\",");
}

}  // namespace
}  // namespace vexo
