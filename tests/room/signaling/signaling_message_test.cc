#include "room/signaling/signaling_message.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {

namespace signaling_message_test {

Json::Value Object(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseJsonObject(text.data(), text.size(), &value)) << text;
  return value;
}

}  // namespace signaling_message_test

TEST(SignalingMessageTest, Int32ReadsOnlyIntegralNumbers) {
  const struct {
    const char* body;
    bool read;
    int32_t value;
  } kCases[] = {
      {R"({"v":640})", true, 640},
      {R"({"v":640.0})", true, 640},
      {R"({"v":640.5})", false, 0},
      {R"({"v":"640"})", false, 0},
      {R"({"v":true})", false, 0},
      {R"({"v":2147483648})", false, 0},
      {R"({"v":-2147483648})", true, -2147483647 - 1},
      {R"({"v":null})", false, 0},
      {R"({})", false, 0},
  };
  for (const auto& c : kCases) {
    int32_t value = 0;
    EXPECT_EQ(ReadInt32(signaling_message_test::Object(c.body), "v", &value),
              c.read)
        << c.body;
    EXPECT_EQ(value, c.value) << c.body;
  }
  bool flag = false;
  EXPECT_FALSE(
      ReadBool(signaling_message_test::Object(R"({"v":1})"), "v", &flag));
  uint32_t u = 5;
  EXPECT_FALSE(
      ReadUint32(signaling_message_test::Object(R"({"v":-1})"), "v", &u));
  EXPECT_TRUE(ReadUint32(signaling_message_test::Object(R"({"v":4294967295})"),
                         "v", &u));
  EXPECT_EQ(u, 4294967295u);
}

TEST(SignalingMessageTest, StreamMediaReadDefaults) {
  const struct {
    const char* attributes;
    const char* channel;
    int32_t flag;
  } kCases[] = {
      {R"({})", "main", 1},
      {R"({"streamFlag":0})", "main", 1},
      {R"({"streamFlag":2,"channelName":"c"})", "c", 2},
      {R"({"streamFlag":"2","channelName":3})", "main", 1},
  };
  for (const auto& c : kCases) {
    SignalingStreamMedia media;
    SignalingStreamMedia::FromJson(
        &media, signaling_message_test::Object(c.attributes));
    EXPECT_EQ(media.channelName, c.channel) << c.attributes;
    EXPECT_EQ(media.streamFlag, c.flag) << c.attributes;
  }
}

TEST(SignalingMessageTest, DescriptionsSkipNonObjectsAndCheckTypes) {
  SignalingStreamMedia media;
  SignalingStreamMedia::FromJson(
      &media,
      signaling_message_test::Object(
          R"({"videoDescriptions":[{"width":"640","height":360.0},7,)"
          R"({"width":640.5,"maxkbps":800}],"subVideoDescriptions":[{}]})"));
  ASSERT_EQ(media.videoDescriptions.size(), 2u);
  EXPECT_EQ(media.videoDescriptions[0].width, 0);
  EXPECT_EQ(media.videoDescriptions[0].height, 360);
  EXPECT_EQ(media.videoDescriptions[1].width, 0);
  EXPECT_EQ(media.videoDescriptions[1].maxkbps, 800);
  ASSERT_EQ(media.subVideoDescriptions.size(), 1u);
  EXPECT_EQ(media.subVideoDescriptions[0].video_index, -1);
  EXPECT_EQ(CompactJsonText(
                SubVideoDescription::ToJson(media.subVideoDescriptions[0])),
            "{\"framerate\":0,\"height\":0,\"maxkbps\":0,\"sub_index\":"
            "4294967295,\"video_index\":4294967295,\"width\":0}\n");
}

TEST(SignalingMessageTest, UserAttributesWriteOnlyWhatIsSet) {
  SignalingUserAttributes defaults;
  EXPECT_EQ(CompactJsonText(SignalingUserAttributes::ToJson(defaults)),
            "{\"enableaudio\":true,\"enablevideo\":true,\"role\":"
            "\"normalUser\"}\n");
  SignalingUserAttributes off;
  off.enableaudio = false;
  off.sendMode = 0;
  off.muteaudio = true;
  Json::Value v = SignalingUserAttributes::ToJson(off);
  EXPECT_FALSE(v.isMember("enableaudio"));
  EXPECT_EQ(v["sendMode"].asInt64(), 0);
  EXPECT_FALSE(v.isMember("recvMode"));
  EXPECT_TRUE(v["muteaudio"].asBool());
  EXPECT_FALSE(v.isMember("serverMuteAudio"));
  SignalingUserAttributes read;
  SignalingUserAttributes::FromJson(
      &read, signaling_message_test::Object(
                 R"({"extra_info":null,"serverMuteAudio":2,"sendMode":3})"));
  EXPECT_EQ(read.serverMuteAudio, 2);
  EXPECT_EQ(read.sendMode, 3);
  EXPECT_TRUE(read.extra_info.empty());
}

TEST(SignalingMessageTest, SourceSsrcs) {
  SourceSsrcs ssrcs;
  EXPECT_EQ(CompactJsonText(SourceSsrcs::ToJson(ssrcs)),
            "{\"audio\":0,\"audioRtx\":0,\"video\":[],\"videoRtx\":[]}\n");
  ssrcs.video = 11;
  SourceSsrcs::FromJson(&ssrcs,
                        signaling_message_test::Object(
                            R"({"video":[],"audio":3000000000,"audioRtx":5,)"
                            R"("videoRtx":[12,13]})"));
  EXPECT_EQ(ssrcs.video, 11u);
  EXPECT_EQ(ssrcs.audio, 0u);
  EXPECT_EQ(ssrcs.audioRtx, 5u);
  EXPECT_EQ(ssrcs.videoRtx, 12u);
}

TEST(SignalingMessageTest, StreamMediaWriteOrderAndConditions) {
  SignalingStreamMedia media;
  Json::Value v = SignalingStreamMedia::ToJson(media);
  EXPECT_FALSE(v.isMember("videoFallback"));
  EXPECT_FALSE(v.isMember("sourceSSRCs"));
  EXPECT_FALSE(v.isMember("channelName"));
  EXPECT_FALSE(v.isMember("streamFlag"));
  EXPECT_TRUE(v.isMember("audioSyncClientId"));
  EXPECT_TRUE(v.isMember("videoType"));
  media.action = "drop";
  media.highest_width = 640;
  media.streamFlag = 2;
  v = SignalingStreamMedia::ToJson(media);
  EXPECT_EQ(v["videoFallback"]["action"].asString(), "drop");
  EXPECT_EQ(v["videoFallback"]["highest_width"].asInt(), 640);
  EXPECT_EQ(v["videoFallback"]["highest_height"].asInt(), -1);
  EXPECT_EQ(v["streamFlag"].asInt(), 2);
}

TEST(SignalingMessageTest, BodyTextIsSortedCompactWithLineFeed) {
  class PlainAck : public SignalingAck {
   public:
    int32_t Kind() const override { return 99; }
  };
  PlainAck ack;
  ack.Parse(signaling_message_test::Object(
      R"({ "sessionId" : "s", "roomId" : "r", "code": 404.0 })"));
  EXPECT_EQ(ack.bodyText,
            "{\"code\":404.0,\"roomId\":\"r\",\"sessionId\":\"s\"}\n");
  EXPECT_EQ(ack.roomId, "r");
  EXPECT_EQ(ack.sessionId, "s");
  EXPECT_EQ(ack.code, 404);
}

TEST(SignalingMessageTest, ClientDeviceInfoWritesOnlyFilledTexts) {
  ClientDeviceInfo info;
  EXPECT_EQ(CompactJsonText(ClientDeviceInfo::ToJson(info)),
            "{\"audioPerfProfile\":\"0\",\"memorySize\":0}\n");
  info.rtsVersion = 3;
  info.isOversea = true;
  info.supportedAudioCodecs = {"opus"};
  Json::Value v = ClientDeviceInfo::ToJson(info);
  EXPECT_EQ(v["rtsVersion"].asInt(), 3);
  EXPECT_TRUE(v["isOversea"].asBool());
  EXPECT_FALSE(v.isMember("enableCloudProxy"));
  EXPECT_EQ(v["supportedAudioCodecs"][0].asString(), "opus");
  EXPECT_FALSE(v.isMember("supportedCodecs"));
}

TEST(SignalingMessageTest, P2pParamsRoundTrip) {
  P2pParams params;
  P2pParams::FromJson(&params,
                      signaling_message_test::Object(
                          R"({"candidate":["a",1,"b"],"p2pVersion":4,)"
                          R"("p2pEnableSdes":true,"p2pSessionId":"s"})"));
  EXPECT_EQ(params.candidate, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(params.p2pVersion, 4u);
  EXPECT_TRUE(params.p2pEnableSdes);
  Json::Value v = P2pParams::ToJson(params);
  EXPECT_EQ(v["p2pSessionId"].asString(), "s");
  EXPECT_EQ(v["candidate"].size(), 2u);
  P2pParams::ToJson(params, nullptr);  // Nothing to write into.
}

TEST(SignalingMessageTest, SubscribeConfigInfoRoundTrip) {
  SubscribeConfigInfo info;
  info.video = true;
  info.spatialLayer = 2;
  info.priority = 1;
  Json::Value v = SubscribeConfigInfo::ToJson(info);
  EXPECT_FALSE(v.isMember("fallbackOption"));
  SubscribeConfigInfo back;
  SubscribeConfigInfo::FromJson(&back, v);
  EXPECT_TRUE(back.video);
  EXPECT_FALSE(back.audio);
  EXPECT_EQ(back.spatialLayer, 2);
  EXPECT_EQ(back.priority, 1);
  EXPECT_EQ(back.fallbackOption, -1);
}

}  // namespace vexo
