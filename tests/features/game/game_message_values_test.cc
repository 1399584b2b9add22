// Orientation packing, factor and coefficient conversions, the
// "gameAudioSelection" section and the "range_audio_info" text.
#include "features/game/game_message_values.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <limits>
#include <string>

namespace vexo {
namespace game_message_values_test {

TEST(GameMessageValuesTest, OrientationPacking) {
  struct Case {
    const char* label;
    SpatialVector vector;
    int8_t expected[3];
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"unit x: 126, not 127", {1, 0, 0}, {126, 0, 0}},
      {"scaled", {100, 50, -25}, {127, 63, -31}},
      {"negative largest", {-2, 1, 0}, {-126, 63, 0}},
      {"zero", {0, 0, 0}, {0, 0, 0}},
      {"tiny", {1e-7f, 0, 0}, {11, 0, 0}},
      {"not finite", {inf, 1, std::nanf("")}, {0, 126, 0}},
  };
  for (const Case& c : cases) {
    int8_t out[3] = {9, 9, 9};
    PackOrientationVector(c.vector, out);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(out[i], c.expected[i]) << c.label << " component " << i;
  }

  PackedOrientation initial = PackOrientation({1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(initial.u, 32256);
  EXPECT_EQ(initial.v, 0);
  EXPECT_EQ(initial.w, 32256);
  // Forward (100, 50, -25) and right (0, 0, -1): bytes 7F 3F | E1 00 | 00 82.
  PackedOrientation p = PackOrientation({100, 50, -25}, {0, 0, -1});
  EXPECT_EQ(p.u, 0x7F3F);
  EXPECT_EQ(p.v, 0xE100);
  EXPECT_EQ(p.w, 0x0082);
}

TEST(GameMessageValuesTest, FactorConversion) {
  struct Case {
    double number;
    int32_t expected;
  };
  const Case cases[] = {
      {1.5, 2},
      {1, 2},
      {0.0000001, 0},
      {0, 0},
      {2.5, 2},
      {100, 100},
      {-3.7, -3},
      {0.000001, 2},
      {2, 2},
      {0.5, 2},
      {50, 50},
      {3e9, 2147483647},
      {-3e9, INT32_MIN},
      {1e300, 2147483647},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameFactorFromNumber(c.number), c.expected) << c.number;
}

TEST(GameMessageValuesTest, CoefficientAndAudience) {
  EXPECT_EQ(AttenuationCoefficientToWire(0.5f), 50);
  EXPECT_EQ(AttenuationCoefficientToWire(0.999f), 99);
  EXPECT_EQ(AttenuationCoefficientToWire(-0.5f), -50);
  EXPECT_EQ(AttenuationCoefficientToWire(1e30f), 2147483647);
  EXPECT_EQ(MaxAudienceFromProperty(0), 10);
  EXPECT_EQ(MaxAudienceFromProperty(3), 3);
}

TEST(GameMessageValuesTest, MinUserNumbers) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  const Case cases[] = {
      {R"({"gameAudioSelection": {"minUserNumbers": 3, "x": 1}})", 3},
      {R"({"gameAudioSelection": {"minUserNumbers": 0}})", 0},
      {R"({"gameAudioSelection": {"minUserNumbers": "3"}})", 0},
      {R"({"gameAudioSelection": {"minUserNumbers": 3.5}})", 0},
      {R"({"gameAudioSelection": 3})", 0},
      {R"({"other": {}})", 0},
      {R"([1])", 0},
  };
  for (const Case& c : cases) {
    Json::Value root;
    ASSERT_TRUE(Json::Reader().parse(c.text, root)) << c.text;
    EXPECT_EQ(ReadMinUserNumbers(root), c.expected) << c.text;
  }
}

TEST(GameMessageValuesTest, RangeAudioInfoText) {
  EXPECT_EQ(RangeAudioInfoText({}), "[]");
  EXPECT_EQ(RangeAudioInfoText({{"a", 50}, {"b", 2}}),
            "[{userId: a, factor: 50}{userId: b, factor: 2}]");
  EXPECT_EQ(RangeAudioInfoText({{"", -3}}), "[{userId: , factor: -3}]");
}

}  // namespace game_message_values_test
}  // namespace vexo
