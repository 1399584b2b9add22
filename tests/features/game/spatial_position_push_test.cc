// The spatial audio reading of the "positionChanged" push and the
// "spatial_audio_info" callback text.
#include "features/game/spatial_position_push.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <climits>
#include <string>
#include <vector>

namespace vexo {
namespace spatial_position_push_test {

std::vector<SpatialAudioUserInfo> Read(const std::string& body) {
  Json::Value root;
  EXPECT_TRUE(Json::Reader().parse(
      R"({"roomId": "r", "type": "positionChanged", "body": )" + body + "}",
      root))
      << body;
  return ReadSpatialPositionPush(root);
}

TEST(SpatialPositionPushTest, FactorsCoordinatesAndPackedOrientation) {
  struct Case {
    const char* element;
    int32_t factor;
    int32_t x;
    int32_t u;
    bool has_orientation;
  };
  const Case cases[] = {
      {R"({"factor": 0.5})", 2, 0, 0, false},
      {R"({"factor": 2.0})", 2, 0, 0, false},
      {R"({"factor": 2.5})", 2, 0, 0, false},
      {R"({"factor": 75.9})", 75, 0, 0, false},
      {R"({"factor": 0})", 0, 0, 0, false},
      {R"({"factor": -3.7})", -3, 0, 0, false},
      {R"({"factor": 1e300})", INT32_MAX, 0, 0, false},
      {R"({"factor": "50"})", 0, 0, 0, false},
      {R"({"x": 1.0})", 0, 1, 0, false},
      {R"({"x": 1.5})", 0, 0, 0, false},
      {R"({"x": "1"})", 0, 0, 0, false},
      {R"({"x": 5000000000})", 0, 0, 0, false},
      {R"({"u": 65537, "v": 0, "w": 0})", 0, 0, 1, true},
      {R"({"u": -1, "v": 0, "w": 0})", 0, 0, 0, true},
      {R"({"u": "a", "v": [], "w": {}})", 0, 0, 0, true},
      {R"({"u": 1, "v": 2})", 0, 0, 1, false},
      {R"({"u": 1, "v": 2, "w": null})", 0, 0, 1, false},
      {R"(7)", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<SpatialAudioUserInfo> list =
        Read(std::string("[") + c.element + "]");
    ASSERT_EQ(list.size(), 1u) << c.element;
    EXPECT_EQ(list[0].factor, c.factor) << c.element;
    EXPECT_EQ(list[0].x, c.x) << c.element;
    EXPECT_EQ(list[0].u, c.u) << c.element;
    EXPECT_EQ(list[0].has_remote_orientation, c.has_orientation) << c.element;
  }
  // 0xfffe in 16 bits reads as -2.
  EXPECT_EQ(Read(R"([{"u": 65534}])")[0].u, -2);
}

TEST(SpatialPositionPushTest, OtherTypesAndBodiesGiveNoEntries) {
  const char* messages[] = {
      R"({"type": "positionChanged", "body": []})",
      R"({"type": "positionChanged", "body": {}})",
      R"({"type": "positionChanged"})",
      R"({"type": "rangeSelection", "body": [{"userId": "a"}]})",
      R"({"type": 3, "body": [{"userId": "a"}]})",
      R"([1, 2])",
  };
  for (const char* text : messages) {
    Json::Value root;
    ASSERT_TRUE(Json::Reader().parse(text, root)) << text;
    EXPECT_TRUE(ReadSpatialPositionPush(root).empty()) << text;
  }
}

TEST(SpatialPositionPushTest, InfoText) {
  EXPECT_EQ(SpatialAudioInfoText({}), "[]\n");
  std::vector<SpatialAudioUserInfo> list = Read(
      R"([{"userId": "a", "factor": 50, "x": 1, "y": -2, "z": 3,
           "u": 65535, "v": 2, "w": 3}])");
  EXPECT_EQ(SpatialAudioInfoText(list),
            "[\n"
            "   {\n"
            "      \"factor\" : 50,\n"
            "      \"has_remote_orient\" : true,\n"
            "      \"pos\" : {\n"
            "         \"x\" : 1,\n"
            "         \"y\" : -2,\n"
            "         \"z\" : 3\n"
            "      },\n"
            "      \"remote_orient\" : {\n"
            "         \"u\" : -1,\n"
            "         \"v\" : 2,\n"
            "         \"w\" : 3\n"
            "      },\n"
            "      \"user_id\" : \"a\"\n"
            "   }\n"
            "]\n");
}

}  // namespace spatial_position_push_test
}  // namespace vexo
