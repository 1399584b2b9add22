#include "media_engine/framework/nbr_reliable_message_value.h"

#include <map>
#include <string>

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(NBRReliableMessageValueTest, BooleanTextsAreExact) {
  NBRMultiSliceStreamValue value;
  EXPECT_EQ(0, value.type_id());
  EXPECT_EQ("true", value.serialize());  // Whatever the flag holds.
  for (const char* bad : {"True", "TRUE", " true", "1", "", "false "}) {
    EXPECT_FALSE(value.parse(bad)) << bad;
    EXPECT_FALSE(value.flag);
  }
  EXPECT_TRUE(value.parse("true"));
  EXPECT_TRUE(value.flag);
  EXPECT_TRUE(value.parse("false"));
  EXPECT_FALSE(value.flag);
  EXPECT_EQ(2, NBRVideoChangeCodecValue().type_id());
}

TEST(NBRReliableMessageValueTest, FactoryByTypeId) {
  EXPECT_EQ(1, CreateReliableMessageValue(1)->type_id());
  EXPECT_EQ("", CreateReliableMessageValue(1)->serialize());
  EXPECT_EQ(nullptr, CreateReliableMessageValue(3));
  EXPECT_EQ(nullptr, CreateReliableMessageValue(-1));
  EXPECT_STREQ("RSCP", kStreamMetadataTypeName);
}

TEST(NBRStreamMetadataValueTest, ParsesEntries) {
  NBRStreamMetadataValue value;
  ASSERT_TRUE(value.parse(R"([
    {"StreamIds": "s1", "Metadata": {"SubvideoIndex": 1, "VideoIndex": 0,
      "Subscribers": 3, "VideoKbpsHist": {"300": 2, "800": 0, "500": 1},
      "VideoFpsHist": {"15": 1, "30": 4}}},
    {"StreamIds": "s2", "Metadata": {"SubvideoIndex": 2, "VideoIndex": 0,
      "Subscribers": 9, "VideoKbpsHist": {"900": 1}}},
    {"StreamIds": "s3", "Metadata": {"SubvideoIndex": 255, "VideoIndex": 4}},
    {"StreamIds": "s4", "Metadata": {"SubvideoIndex": 254, "VideoIndex": 2,
      "VideoKbpsHist": {"300": 0, "200": 5, "100": 7}}},
    {"StreamIds": "s5", "Metadata": {"SubvideoIndex": 31, "VideoIndex": 1}}
  ])"));
  EXPECT_EQ("s5", value.stream_id);
  EXPECT_EQ((1u << 1) | (1u << 2) | (1u << 31), value.subvideo_mask);
  // The first entry of a video index wins.
  EXPECT_EQ(500, value.video_kbps.at(0));
  EXPECT_EQ(30, value.video_fps.at(0));
  EXPECT_EQ(3, value.video_subscribers.at(0));
  EXPECT_EQ(0u, value.video_kbps.count(4));  // Index 255 carries no layer.
  EXPECT_EQ(200, value.video_kbps.at(2));    // 254: layer values, no bit.
  EXPECT_EQ(0, value.video_kbps.at(1));
  EXPECT_EQ((std::map<uint32_t, int32_t>{{0, 3}, {1, 0}, {2, 0}}),
            value.video_subscribers);
}

TEST(NBRStreamMetadataValueTest, RootKindsAndInvalidText) {
  struct Case {
    const char* text;
    bool accepted;
    uint32_t mask;
  };
  const Case cases[] = {
      {"[]", true, 0},
      {R"({"StreamIds": "x"})", true, 0},  // not an array: empty report
      {"7", true, 0},
      {"// a comment\n[{}]", true, 1},  // an empty entry counts as index 0
      {"[{", false, 5},
      {"", false, 5},
  };
  for (const Case& c : cases) {
    NBRStreamMetadataValue value;
    value.subvideo_mask = 5;
    EXPECT_EQ(c.accepted, value.parse(c.text)) << c.text;
    EXPECT_EQ(c.mask, value.subvideo_mask) << c.text;
  }
  // Deep nesting is refused without throwing.
  NBRStreamMetadataValue value;
  EXPECT_FALSE(value.parse(std::string(100000, '[')));
}

// Members of other JSON kinds read as 0 or empty text.
TEST(NBRStreamMetadataValueTest, MistypedMembersReadAsZeroOrEmpty) {
  struct Case {
    const char* text;
    const char* stream_id;
    uint32_t mask;
    int32_t layer0_kbps;  // -1: no layer 0
    int32_t layer0_subscribers;
  };
  const Case cases[] = {
      {R"([5, "text", null])", "", 1, 0, 0},
      {R"([{"StreamIds": ["s"], "Metadata": {"SubvideoIndex": 3}}])", "", 8, 0,
       0},
      {R"([{"StreamIds": 12, "Metadata": 7}])", "", 1, 0, 0},
      {R"([{"StreamIds": "a", "Metadata": {"SubvideoIndex": "3"}}])", "a", 1, 0,
       0},
      {R"([{"StreamIds": "a", "Metadata": {"SubvideoIndex": true,
           "Subscribers": "many", "VideoKbpsHist": [1, 2]}}])",
       "a", 1, 0, 0},
      {R"([{"StreamIds": "a", "Metadata": {"SubvideoIndex": 4,
           "VideoKbpsHist": {"700": "x", "600": 2.5, "x": 3, "-5": 9}}}])",
       "a", 16, 600, 0},
      {R"([{"StreamIds": "a", "Metadata": {"SubvideoIndex": 1e12}}])", "a", 0,
       -1, 0},
      {R"([{"StreamIds": "a", "Metadata": {"SubvideoIndex": -3,
           "Subscribers": 1e30, "VideoKbpsHist": {"99999999999": 1}}}])",
       "a", 0, 2147483647, 2147483647},
      {R"([{"StreamIds": "a", "Metadata": {"VideoIndex": -2,
           "Subscribers": 6}}])",
       "a", 1, 0, 6},
      {R"([{"StreamIds": "a", "Metadata": {"VideoIndex": {"a": 1},
           "Subscribers": [6]}}])",
       "a", 1, 0, 0},
  };
  for (const Case& c : cases) {
    NBRStreamMetadataValue value;
    ASSERT_TRUE(value.parse(c.text)) << c.text;
    EXPECT_EQ(c.stream_id, value.stream_id) << c.text;
    EXPECT_EQ(c.mask, value.subvideo_mask) << c.text;
    if (c.layer0_kbps < 0) {
      EXPECT_TRUE(value.video_kbps.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(1u, value.video_kbps.count(0)) << c.text;
    EXPECT_EQ(c.layer0_kbps, value.video_kbps.at(0)) << c.text;
    EXPECT_EQ(c.layer0_subscribers, value.video_subscribers.at(0)) << c.text;
  }
}

TEST(NBRReliableMessageValueTest, NodeMessageCarriesTheObject) {
  NBRVideoChangeCodecValue value;
  NBRMessage message;
  MakeReliableMessageNodeMessage(&message, &value, 17, nullptr, 3015);
  EXPECT_EQ(message.type(), 3015);
  EXPECT_EQ(message.sender(), nullptr);
  EXPECT_EQ(message.fields().get_uint32(3), 17u);
  EXPECT_EQ(ReliableMessageObjectOf(message), &value);
  EXPECT_EQ(ReliableMessageObjectOf(NBRMessage(3015)), nullptr);
  NBRMessage wrong(3015);
  wrong.fields().set(kReliableMessageObjectField,
                     NbrMessageValue::FromUint32(5));
  EXPECT_EQ(ReliableMessageObjectOf(wrong), nullptr);
}

}  // namespace
}  // namespace nbr
