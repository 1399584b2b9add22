#include "media_engine/nbr_reliable_message_value.h"

#include <map>
#include <string>

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(NBRReliableMessageValueTest, BooleanTextsAreExact) {
  NBRMultiSliceStreamValue value;
  EXPECT_EQ(0, value.type_id());
  EXPECT_EQ("true", value.to_string());  // Whatever the flag holds.
  for (const char* bad : {"True", " true", "1", "", "false "}) {
    EXPECT_FALSE(value.from_string(bad)) << bad;
    EXPECT_FALSE(value.flag);
  }
  EXPECT_TRUE(value.from_string("true"));
  EXPECT_TRUE(value.flag);
  EXPECT_TRUE(value.from_string("false"));
  EXPECT_FALSE(value.flag);
  EXPECT_EQ(2, NBRVideoChangeCodecValue().type_id());
}

TEST(NBRReliableMessageValueTest, FactoryByTypeId) {
  EXPECT_EQ(1, CreateReliableMessageValue(1)->type_id());
  EXPECT_EQ(nullptr, CreateReliableMessageValue(3));
  EXPECT_STREQ("RSCP", kStreamMetadataTypeName);
}

TEST(NBRStreamMetadataValueTest, ParsesEntries) {
  NBRStreamMetadataValue value;
  ASSERT_TRUE(value.from_string(R"([
    {"StreamIds": ["s1"], "Metadata": {"SubvideoIndex": 1, "VideoIndex": 0,
      "Subscribers": 3, "VideoKbpsHist": {"300": 2, "800": 0, "500": 1},
      "VideoFpsHist": {"15": 1, "30": 4}}},
    {"StreamIds": ["s2"], "Metadata": {"SubvideoIndex": 2, "VideoIndex": 0,
      "Subscribers": 9, "VideoKbpsHist": {"900": 1}}},
    {"StreamIds": ["s3"], "Metadata": {"SubvideoIndex": 255, "VideoIndex": 4}},
    {"StreamIds": ["s4"], "Metadata": {"VideoIndex": 1}}
  ])"));
  EXPECT_EQ("s4", value.stream_id);
  EXPECT_EQ((1u << 0) | (1u << 1) | (1u << 2), value.subvideo_mask);
  // The first entry of a video index wins.
  EXPECT_EQ(500, value.video_kbps.at(0));
  EXPECT_EQ(30, value.video_fps.at(0));
  EXPECT_EQ(3, value.video_subscribers.at(0));
  EXPECT_EQ(0u, value.video_kbps.count(4));  // Index 255 carries no layer.
  EXPECT_EQ(0, value.video_kbps.at(1));
}

TEST(NBRStreamMetadataValueTest, EmptyArrayAndInvalidText) {
  NBRStreamMetadataValue value;
  value.stream_id = "kept";
  value.subvideo_mask = 5;
  value.video_fps[1] = 2;
  EXPECT_TRUE(value.from_string("[]"));
  EXPECT_EQ(0u, value.subvideo_mask);
  EXPECT_EQ("kept", value.stream_id);
  EXPECT_EQ(1u, value.video_fps.size());
  value.subvideo_mask = 5;
  EXPECT_FALSE(value.from_string("[{"));
  EXPECT_EQ(5u, value.subvideo_mask);
}

TEST(NBRStreamMetadataValueTest, WrongJsonTypesNeverThrow) {
  struct Case {
    const char* text;
    bool accepted;
    const char* stream_id;
    uint32_t mask;
  };
  const Case cases[] = {
      {R"({"StreamIds": ["x"]})", false, "", 0},
      {R"([5, "text", null])", true, "", 1},
      {R"([{"StreamIds": "s", "Metadata": {}}])", true, "", 0},
      {R"([{"StreamIds": [{}], "Metadata": {}}])", true, "", 0},
      {R"([{"StreamIds": ["a"], "Metadata": 7}])", true, "", 0},
      {R"([{"StreamIds": ["a"], "Metadata": {"SubvideoIndex": "1"}}])", true,
       "", 0},
      {R"([{"StreamIds": ["a"], "Metadata": {"VideoIndex": [1]}}])", true, "",
       0},
      {R"([{"StreamIds": ["a"], "Metadata": {"SubvideoIndex": 3,
           "VideoKbpsHist": [1, 2], "VideoFpsHist": {"30": "many"}}}])",
       true, "a", 8},
      {R"([{"StreamIds": [12], "Metadata": {"SubvideoIndex": 1e12}}])", true,
       "", 0},
      {R"([{"StreamIds": [null], "Metadata": {"SubvideoIndex": -3}}])", true,
       "", 0},
  };
  for (const Case& c : cases) {
    NBRStreamMetadataValue value;
    EXPECT_EQ(c.accepted, value.from_string(c.text)) << c.text;
    EXPECT_EQ(c.stream_id, value.stream_id) << c.text;
    EXPECT_EQ(c.mask, value.subvideo_mask) << c.text;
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
