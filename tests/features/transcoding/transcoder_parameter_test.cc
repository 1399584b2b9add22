// The live transcoding parameter: its JSON body, reading a body back, the
// layout copies and the free-form blocks.
#include "features/transcoding/transcoder_parameter.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

namespace vexo {
namespace transcoder_parameter_test {

Json::Value ParseBody(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  EXPECT_TRUE(
      reader->parse(text.data(), text.data() + text.size(), &root, &errors));
  return root;
}

std::unique_ptr<vexortc::ITranscoderParam> NewParam() {
  return std::unique_ptr<vexortc::ITranscoderParam>(createTranscoderParam());
}

TEST(TranscoderParamTest, FreshParameterBody) {
  auto param = NewParam();
  ASSERT_NE(param, nullptr);
  std::string text = param->flatten("transcode", "started");
  EXPECT_EQ(text, param->getJsonContent());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find(' '), std::string::npos);
  Json::Value root = ParseBody(text);
  EXPECT_EQ(root["type"].asString(), "transcode");
  EXPECT_EQ(root["action"].asString(), "started");
  EXPECT_EQ(root["mixingType"].asInt(), 0);
  const Json::Value& meta = root["transcodeMeta"];
  EXPECT_TRUE(meta["layout"]["regions"].isNull());
  EXPECT_EQ(meta["layout"]["canvas"]["bgnd"].asString(), "");
  EXPECT_EQ(meta["transcode"]["url"].asString(), "");
  EXPECT_EQ(meta["audio"]["codec"].asString(), "AAC");
  EXPECT_EQ(meta["audio"]["profile"].asString(), "LC");
  EXPECT_EQ(meta["video"]["codec"].asString(), "H264");
  EXPECT_EQ(meta["control"]["protocol"].asString(), "2.0");
  EXPECT_FALSE(meta.isMember("advancedConfig"));
  EXPECT_FALSE(meta.isMember("authInfo"));
  // Keys in ascending order at the root.
  EXPECT_EQ(text.rfind(R"({"action":"started","mixingType":0,"roomId":"",)", 0),
            0u);
}

// Values outside the named ones fall to the default names; the mixing type is
// written as 0 or 1.
TEST(TranscoderParamTest, CodeNamesInTheBody) {
  struct Case {
    int32_t mixing;
    int32_t profile;
    int32_t codec;
    int expected_mixing;
    const char* profile_name;
    const char* codec_name;
  } cases[] = {
      {0, 0, 0, 0, "LC", "H264"},
      {1, 1, 3, 1, "HEv1", "H265"},
      {5, 2, 1, 1, "HEv2", "H264"},
      {-1, 7, 2, 1, "LC", "H264"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mixing);
    auto param = NewParam();
    param->setMixingType(c.mixing);
    vexortc::TranscodingAudioConfig audio{48000, 2, 64, c.profile};
    vexortc::TranscodingVideoConfig video{640, 360, 15, 30, 800, c.codec, true};
    param->setAudioConfig(&audio);
    param->setVideoConfig(&video);
    Json::Value meta = ParseBody(param->flatten("t", "a"));
    EXPECT_EQ(meta["mixingType"].asInt(), c.expected_mixing);
    meta = meta["transcodeMeta"];
    EXPECT_EQ(meta["audio"]["profile"].asString(), c.profile_name);
    EXPECT_EQ(meta["audio"]["bitRate"].asInt(), 64000);
    EXPECT_EQ(meta["video"]["codec"].asString(), c.codec_name);
    EXPECT_EQ(meta["video"]["bitRate"].asInt(), 800000);
    EXPECT_TRUE(meta["video"]["lowLatency"].asBool());
  }
}

TEST(TranscoderParamTest, BodyReadsBackIntoAnotherParameter) {
  auto param = NewParam();
  param->setRoomId("room");
  param->setUserId("host");
  param->setUrl("rtmp://127.0.0.1/live/mix");
  param->setMixingType(5);
  vexortc::TranscodingAudioConfig audio{44100, 1, 48, 2};
  vexortc::TranscodingVideoConfig video{1280, 720, 25, 50, 1500, 3, true};
  param->setAudioConfig(&audio);
  param->setVideoConfig(&video);
  vexortc::TranscoderLayoutRegion regions[2];
  regions[0].uid = "alice";
  regions[0].roomId = "room";
  regions[0].x = 0.5f;
  regions[0].width = 0.25f;
  regions[0].height = 1.0f;
  regions[0].alpha = 0.75f;
  regions[0].zOrder = 2;
  regions[0].localUser = true;
  regions[0].renderMode = 2;
  regions[1].uid = "logo";
  regions[1].type = 1;
  regions[1].screenStream = true;
  regions[1].contentControl = 3;
  param->setLayout(regions, 2, "#102030", "data");
  param->setAdvancedConfig(R"({"k":1})");
  param->setAuthInfo(R"({"sig":"x"})");
  std::string body = param->flatten("transcode", "started");

  auto copy = NewParam();
  ASSERT_EQ(copy->inflatten(body.c_str()), copy.get());
  EXPECT_STREQ(copy->getRoomId(), "room");
  EXPECT_STREQ(copy->getUserId(), "host");
  EXPECT_STREQ(copy->getUrl(), "rtmp://127.0.0.1/live/mix");
  EXPECT_EQ(copy->getMixingType(), 1);
  vexortc::TranscodingAudioConfig a = copy->getAudioConfig();
  EXPECT_EQ(a.sampleRate, 44100);
  EXPECT_EQ(a.channels, 1);
  EXPECT_EQ(a.kBitRate, 48);
  EXPECT_EQ(a.profile, 2);
  vexortc::TranscodingVideoConfig v = copy->getVideoConfig();
  EXPECT_EQ(v.width, 1280);
  EXPECT_EQ(v.height, 720);
  EXPECT_EQ(v.fps, 25);
  EXPECT_EQ(v.gop, 50);
  EXPECT_EQ(v.kBitRate, 1500);
  EXPECT_EQ(v.codec, 3);
  EXPECT_TRUE(v.lowLatency);
  EXPECT_STREQ(copy->getBackgroundColor(), "#102030");
  EXPECT_STREQ(copy->getAppData(), "data");
  ASSERT_EQ(copy->getRegionCount(), 2);
  vexortc::TranscoderLayoutRegion r = copy->getRegion(0);
  EXPECT_STREQ(r.uid, "alice");
  EXPECT_STREQ(r.roomId, "room");
  EXPECT_FLOAT_EQ(r.x, 0.5f);
  EXPECT_FLOAT_EQ(r.width, 0.25f);
  EXPECT_FLOAT_EQ(r.alpha, 0.75f);
  EXPECT_EQ(r.zOrder, 2);
  EXPECT_TRUE(r.localUser);
  EXPECT_EQ(r.renderMode, 2);
  r = copy->getRegion(1);
  // A null room id is written as an empty text and read back so.
  EXPECT_STREQ(r.roomId, "");
  EXPECT_EQ(r.type, 1);
  EXPECT_TRUE(r.screenStream);
  EXPECT_EQ(r.contentControl, 3);
  EXPECT_STREQ(copy->getAdvancedConfig(), "{\"k\":1}\n");
  EXPECT_STREQ(copy->getAuthInfo(), "{\"sig\":\"x\"}\n");
  // Flattening the copy gives the same body.
  EXPECT_EQ(std::string(copy->flatten("transcode", "started")), body);
}

TEST(TranscoderParamTest, MixingTypeReadOnlyAsTheRootIntegerOne) {
  struct Case {
    const char* body;
    int32_t expected;
  } cases[] = {
      {R"({"mixingType":1})", 1},
      {R"({"mixingType":2})", 0},
      {R"({"mixingType":"1"})", 0},
      {R"({})", 0},
      {R"({"transcodeMeta":{"mixingType":1}})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto param = NewParam();
    param->setMixingType(1);
    ASSERT_NE(param->inflatten(c.body), nullptr);
    EXPECT_EQ(param->getMixingType(), c.expected);
  }
}

TEST(TranscoderParamTest, InflattenKeepsWhatTheBodyLacks) {
  auto param = NewParam();
  param->setRoomId("old-room");
  param->setUserId("old-user");
  vexortc::TranscoderLayoutRegion region;
  region.uid = "alice";
  region.roomId = "r1";
  param->setLayout(&region, 1, "#ffffff", "app");
  // Empty texts keep the ids; no layout object keeps the layout.
  ASSERT_NE(
      param->inflatten(R"({"roomId":"","userId":"","transcodeMeta":{"audio":)"
                       R"({"bitRate":64999,"profile":"weird"}}})"),
      nullptr);
  EXPECT_STREQ(param->getRoomId(), "old-room");
  EXPECT_STREQ(param->getUserId(), "old-user");
  EXPECT_EQ(param->getAudioConfig().kBitRate, 64);
  EXPECT_EQ(param->getAudioConfig().profile, 0);
  ASSERT_EQ(param->getRegionCount(), 1);
  EXPECT_STREQ(param->getRegion(0).uid, "alice");
  EXPECT_STREQ(param->getRegion(0).roomId, "r1");
  EXPECT_STREQ(param->getBackgroundColor(), "#ffffff");
  EXPECT_STREQ(param->getAppData(), "app");
  // A layout without "regions" leaves none; elements that are not objects
  // are skipped.
  ASSERT_NE(param->inflatten(R"({"transcodeMeta":{"layout":{}}})"), nullptr);
  EXPECT_EQ(param->getRegionCount(), 0);
  ASSERT_NE(param->inflatten(R"({"transcodeMeta":{"layout":{"regions":)"
                             R"([1,{"uid":"b"},"x"]}}})"),
            nullptr);
  ASSERT_EQ(param->getRegionCount(), 1);
  EXPECT_STREQ(param->getRegion(0).uid, "b");
  EXPECT_STREQ(param->getRegion(0).roomId, "");
}

TEST(TranscoderParamTest, BadBodiesChangeNothing) {
  for (const char* bad : {static_cast<const char*>(nullptr), "", "[1,2]",
                          "{\"roomId\":", "\"text\""}) {
    SCOPED_TRACE(bad ? bad : "null");
    auto param = NewParam();
    param->setRoomId("kept");
    EXPECT_EQ(param->inflatten(bad), nullptr);
    EXPECT_STREQ(param->getRoomId(), "kept");
  }
}

TEST(TranscoderParamTest, LayoutCopiesTextsAndHandlesEmptyInput) {
  auto param = NewParam();
  std::string uid = "alice";
  vexortc::TranscoderLayoutRegion region;
  region.uid = uid.c_str();
  param->setLayout(&region, 1, nullptr, nullptr);
  uid = "mallory";
  vexortc::TranscoderLayoutRegion copy = param->getRegion(0);
  EXPECT_STREQ(copy.uid, "alice");
  EXPECT_EQ(copy.roomId, nullptr);
  EXPECT_STREQ(param->getBackgroundColor(), "#000000");
  EXPECT_STREQ(param->getAppData(), "");
  param->setLayout(nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(param->getRegionCount(), 0);
  param->setLayout(&region, -3, "#123456", "x");
  EXPECT_EQ(param->getRegionCount(), 0);
  for (int32_t index : {-1, 0, 1}) {
    vexortc::TranscoderLayoutRegion none = param->getRegion(index);
    EXPECT_EQ(none.uid, nullptr);
    EXPECT_EQ(none.roomId, nullptr);
    EXPECT_EQ(none.zOrder, 0);
    EXPECT_FALSE(none.localUser);
  }
}

TEST(TranscoderParamTest, BlocksThatAreNotObjectsStayAbsent) {
  auto param = NewParam();
  param->setAdvancedConfig(R"({"a":[1,2]})");
  EXPECT_STREQ(param->getAdvancedConfig(), "{\"a\":[1,2]}\n");
  for (const char* bad : {"[1,2]", "not json", "3"}) {
    SCOPED_TRACE(bad);
    param->setAdvancedConfig(bad);
    param->setAuthInfo(bad);
    EXPECT_EQ(param->getAdvancedConfig(), nullptr);
    EXPECT_EQ(param->getAuthInfo(), nullptr);
    Json::Value meta = ParseBody(param->flatten("t", "a"))["transcodeMeta"];
    EXPECT_FALSE(meta.isMember("advancedConfig"));
    EXPECT_FALSE(meta.isMember("authInfo"));
  }
  // A null text changes nothing.
  param->setAuthInfo(R"({"s":1})");
  param->setAuthInfo(nullptr);
  EXPECT_STREQ(param->getAuthInfo(), "{\"s\":1}\n");
}

TEST(TranscoderParamTest, ResetToDefaultKeepsTheCanvasSize) {
  auto param = NewParam();
  vexortc::TranscodingVideoConfig video{320, 240, 5, 5, 100, 3, false};
  param->setVideoConfig(&video);
  param->setMixingType(1);
  vexortc::TranscoderLayoutRegion region;
  param->setLayout(&region, 1, "#ffffff", "app");
  param->resetToDefault();
  EXPECT_EQ(param->getMixingType(), 0);
  vexortc::TranscodingAudioConfig a = param->getAudioConfig();
  EXPECT_EQ(a.sampleRate, 48000);
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.kBitRate, 64);
  EXPECT_EQ(a.profile, 0);
  vexortc::TranscodingVideoConfig v = param->getVideoConfig();
  EXPECT_EQ(v.width, 320);
  EXPECT_EQ(v.height, 240);
  EXPECT_EQ(v.fps, 30);
  EXPECT_EQ(v.gop, 60);
  EXPECT_EQ(v.kBitRate, 500);
  EXPECT_EQ(v.codec, 0);
  EXPECT_TRUE(v.lowLatency);
  EXPECT_EQ(param->getRegionCount(), 0);
  EXPECT_STREQ(param->getBackgroundColor(), "#000000");
  EXPECT_STREQ(param->getAppData(), "");
}

}  // namespace transcoder_parameter_test
}  // namespace vexo
