// The public-stream parameter: its JSON document, reading a document back,
// and the validation of documents.
#include "features/transcoding/public_stream_param.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

namespace vexo {
namespace public_stream_param_test {

Json::Value Parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  EXPECT_TRUE(
      reader->parse(text.data(), text.data() + text.size(), &root, &errors));
  return root;
}

// A document of one region with the given room id, user id and geometry.
std::string Document(const std::string& room,
                     const std::string& user,
                     const std::string& geometry) {
  return R"({"type":"publicstream","publicStreamMeta":{"layout":{"regions":[)"
         R"({"roomId":")" +
         room + R"(","userId":")" + user + "\"," + geometry + "}]}}}";
}

TEST(PublicStreamParamTest, NewParameterDocument) {
  std::unique_ptr<vexortc::IPublicStreamParam> param(createPublicStreamParam());
  ASSERT_NE(param, nullptr);
  std::string text = param->flatten("ignored", "started");
  EXPECT_EQ(text, param->getJsonContent());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // Compact, keys in order; the type is always "publicstream".
  EXPECT_EQ(text,
            R"({"action":"started","publicStreamID":"","publicStreamMeta":)"
            R"({"audio":{"bitrate":0,"channels":0,"sampleRate":0},)"
            R"("layout":{"canvas":{"bgColor":"","bgImage":""},)"
            R"("interpolationMode":0,"layoutMode":0,"regions":null},)"
            R"("video":{"bitrate":0,"fps":0,"height":0,"width":0}},)"
            R"("type":"publicstream"})"
            "\n");
  // setLayout with a null colour and no regions.
  param->setLayout(nullptr, 0, nullptr, 2);
  EXPECT_STREQ(param->getBackgroundColor(), "#000000");
  EXPECT_EQ(param->getRegionCount(), 0);
  EXPECT_TRUE(Parse(param->flatten(
      "", "layoutChanged"))["publicStreamMeta"]["layout"]["regions"]
                  .isNull());
}

TEST(PublicStreamParamTest, DocumentRoundTrip) {
  PublicStreamParam param;
  param.setPublicStreamId("ps-1");
  param.setRoomId("room-1");
  param.setBackgroundImage("bg.png");
  param.setInterpolationMode(1);
  vexortc::PublicStreamAudioConfig audio{48000, 2, 64};
  vexortc::PublicStreamVideoConfig video{1280, 720, 15, 1500};
  param.setAudioConfig(&audio);
  param.setVideoConfig(&video);
  vexortc::PublicStreamRegion regions[2];
  regions[0].userId = "u1";
  regions[0].roomId = "room-1";
  regions[0].alternateImage = "alt.png";
  regions[0].x = 0.25f;
  regions[0].width = 0.5f;
  regions[0].height = 1.0f;
  regions[0].alpha = 1.0f;
  regions[0].zOrder = 7;
  regions[0].streamType = 1;
  regions[0].mediaType = 3;
  regions[0].renderMode = 2;
  regions[0].sourceCrop.widthProportion = 0.5f;
  regions[1].userId = "u2";
  regions[1].roomId = nullptr;
  param.setLayout(regions, 2, "#112233", 2);
  std::string text = param.flatten("publicstream", "started");

  PublicStreamParam copy;
  ASSERT_EQ(copy.inflatten(text.c_str()), &copy);
  EXPECT_STREQ(copy.getPublicStreamId(), "ps-1");
  // The room id is not written; the JSON content is not set by inflatten.
  EXPECT_STREQ(copy.getRoomId(), "");
  EXPECT_STREQ(copy.getJsonContent(), "");
  EXPECT_STREQ(copy.getBackgroundImage(), "bg.png");
  EXPECT_STREQ(copy.getBackgroundColor(), "#112233");
  EXPECT_EQ(copy.getInterpolationMode(), 1);
  EXPECT_EQ(copy.getLayoutMode(), 2);
  EXPECT_EQ(copy.getAudioConfig().sampleRate, 48000);
  EXPECT_EQ(copy.getAudioConfig().channels, 2);
  EXPECT_EQ(copy.getVideoConfig().fps, 15);
  EXPECT_EQ(copy.getVideoConfig().bitrate, 1500);
  ASSERT_EQ(copy.getRegionCount(), 2);
  vexortc::PublicStreamRegion r = copy.getRegion(0);
  EXPECT_STREQ(r.userId, "u1");
  EXPECT_STREQ(r.alternateImage, "alt.png");
  EXPECT_FLOAT_EQ(r.x, 0.25f);
  EXPECT_FLOAT_EQ(r.width, 0.5f);
  EXPECT_EQ(r.zOrder, 7);
  EXPECT_EQ(r.mediaType, 3);
  EXPECT_EQ(r.renderMode, 2);
  EXPECT_FLOAT_EQ(r.sourceCrop.widthProportion, 0.5f);
  EXPECT_STREQ(copy.getRegion(1).roomId, "");
  for (int32_t outside : {-1, 2}) {
    vexortc::PublicStreamRegion none = copy.getRegion(outside);
    EXPECT_STREQ(none.userId, "");
    EXPECT_EQ(none.zOrder, 0);
  }
  // A second inflatten appends its regions after the ones held.
  ASSERT_NE(copy.inflatten(text.c_str()), nullptr);
  EXPECT_EQ(copy.getRegionCount(), 4);
}

// The text a read parameter writes is read back to the same text, or
// refused: never read as something else. It reads back with layout mode 2
// and regions; a parameter read without "layoutMode" holds mode 0, writes
// "layoutMode":0 and that is refused, as are no regions (written as null).
TEST(PublicStreamParamTest, OwnTextReadsBackOrIsRefused) {
  const std::string kRegion =
      R"({"userId":"u1","roomId":"r1","x":0.25,"y":0,"w":0.5,"h":1,)"
      R"("alpha":1,"zOrder":3,"sourceCrop":{"x":0.1,"width":0.9}})";
  auto body = [](const std::string& layout) {
    return R"({"type":"publicstream","publicStreamID":"ps1",)"
           R"("publicStreamMeta":{"audio":{"sampleRate":48000},"layout":{)" +
           layout + "}}}";
  };
  const struct {
    const char* name;
    std::string text;
    bool reads_back;
  } kCases[] = {
      {"mode 2 and a region",
       body(R"("layoutMode":2,"regions":[)" + kRegion + "]"), true},
      {"mode 2, a region that is no object",
       body(R"("layoutMode":2,"regions":[7])"), true},
      {"mode 2, bytes that are not UTF-8 in texts",
       body("\"layoutMode\":2,\"canvas\":{\"bgImage\":\"a\xa2z\"},"
            "\"regions\":[{\"userId\":\"\xff\xfe\",\"alterImage\":\"\xc3\"}]"),
       true},
      {"no layout mode", body(R"("regions":[)" + kRegion + "]"), false},
      {"layout mode key damaged (fuzz finding)",
       body("\"layoutMod\xa2\":2,\"regions\":[" + kRegion + "]"), false},
      {"mode 2 and no regions", body(R"("layoutMode":2,"regions":[])"), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PublicStreamParam param;
    ASSERT_EQ(param.inflatten(c.text.c_str()), &param);
    const std::string written = param.flatten("publicstream", "started");
    PublicStreamParam copy;
    if (!c.reads_back) {
      EXPECT_EQ(copy.inflatten(written.c_str()), nullptr);
      continue;
    }
    ASSERT_EQ(copy.inflatten(written.c_str()), &copy);
    EXPECT_EQ(copy.flatten("publicstream", "started"), written);
    EXPECT_EQ(copy.getRegionCount(), param.getRegionCount());
    EXPECT_EQ(copy.getAudioConfig().sampleRate, 48000);
  }
}

TEST(PublicStreamParamTest, InflattenFailures) {
  const struct {
    const char* name;
    const char* text;
    bool ok;
    int32_t layout_mode;
  } kCases[] = {
      {"not json", "{", false, 0},
      {"not an object", "[1]", false, 0},
      {"type", R"({"type":"transcode","publicStreamMeta":{}})", false, 0},
      {"no meta", R"({"type":"publicstream"})", false, 0},
      {"no layout", R"({"type":"publicstream","publicStreamMeta":{}})", false,
       0},
      {"layout mode 1",
       R"({"type":"publicstream","publicStreamMeta":{"layout":)"
       R"({"layoutMode":1,"regions":[]}}})",
       false, 0},
      {"regions null",
       R"({"type":"publicstream","publicStreamMeta":{"layout":)"
       R"({"layoutMode":2,"regions":null}}})",
       false, 2},
      {"no layout mode",
       R"({"type":"publicstream","publicStreamMeta":{"layout":)"
       R"({"regions":[1,"x",{"userId":5,"x":"text"}]}}})",
       true, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PublicStreamParam param;
    EXPECT_EQ(param.inflatten(c.text) != nullptr, c.ok);
    EXPECT_EQ(param.getLayoutMode(), c.layout_mode);
  }
  PublicStreamParam param;
  EXPECT_EQ(param.inflatten(nullptr), nullptr);
  // Elements that are no objects, and members of the wrong kind, read as
  // empty texts and zeros.
  ASSERT_NE(param.inflatten(kCases[7].text), nullptr);
  ASSERT_EQ(param.getRegionCount(), 3);
  EXPECT_STREQ(param.getRegion(2).userId, "");
  EXPECT_FLOAT_EQ(param.getRegion(2).x, 0.0f);
  // Steps before a failure keep their effect.
  PublicStreamParam partial;
  EXPECT_EQ(partial.inflatten(
                R"({"type":"publicstream","publicStreamID":"p",)"
                R"("publicStreamMeta":{"video":{"width":640},"layout":5}})"),
            nullptr);
  EXPECT_STREQ(partial.getPublicStreamId(), "p");
  EXPECT_EQ(partial.getVideoConfig().width, 640);
}

TEST(PublicStreamParamTest, CheckParameter) {
  const std::string kGood = R"("x":0,"y":0.5,"w":1,"h":0.5)";
  const std::string k128(128, 'a');
  const struct {
    std::string name;
    std::string text;
    bool ok;
  } kCases[] = {
      {"good", Document("room-1", "u.1@x_y-z", kGood), true},
      {"no regions",
       R"({"type":"publicstream","publicStreamMeta":{"layout":{}}})", false},
      {"regions null",
       R"({"type":"publicstream","publicStreamMeta":{"layout":)"
       R"({"regions":null}}})",
       false},
      {"empty regions",
       R"({"type":"publicstream","publicStreamMeta":{"layout":)"
       R"({"regions":[]}}})",
       true},
      {"non-object regions skipped",
       R"({"type":"publicstream","publicStreamMeta":{"layout":)"
       R"({"regions":[1,null]}}})",
       true},
      {"type", R"({"type":"x","publicStreamMeta":{"layout":{"regions":[]}}})",
       false},
      {"parse", "{", false},
      {"x is 1", Document("r", "u", R"("x":1,"y":0,"w":1,"h":1)"), false},
      {"y negative", Document("r", "u", R"("x":0,"y":-0.1,"w":1,"h":1)"),
       false},
      {"w is 0", Document("r", "u", R"("x":0,"y":0,"w":0,"h":1)"), false},
      {"h above 1", Document("r", "u", R"("x":0,"y":0,"w":1,"h":1.5)"), false},
      {"no w", Document("r", "u", R"("x":0,"y":0,"h":1)"), false},
      {"room id 128", Document(k128, "u", kGood), true},
      {"room id 129", Document(k128 + "a", "u", kGood), false},
      {"user id space", Document("r", "a b", kGood), false},
      {"user id slash", Document("r", "a/b", kGood), false},
      {"empty user id", Document("r", "", kGood), false},
  };
  PublicStreamParam param;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(param.checkParameter(c.text.c_str()), c.ok);
  }
  EXPECT_TRUE(param.checkParameter(nullptr));
  // The check reads only the text.
  EXPECT_FALSE(param.checkParameter(param.flatten("publicstream", "started")));
}

}  // namespace public_stream_param_test
}  // namespace vexo
