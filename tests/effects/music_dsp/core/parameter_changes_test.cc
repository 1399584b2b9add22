#include "effects/music_dsp/core/parameter_changes.h"

#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Core {
namespace {

TEST(ParameterChangesTest, OneEntryPerIndexAndLinearValues) {
  ParameterChanges changes(4);
  EXPECT_TRUE(changes.addParameterChange(3, {0, 0.2f}));
  EXPECT_TRUE(changes.addParameterChange(3, {10, 0.6f}));
  EXPECT_TRUE(changes.addParameterChange(1, {2, 0.9f}));
  ASSERT_EQ(changes.getEntries().size(), 2u);
  const ParameterChange& entry = changes.getEntries()[0];
  EXPECT_EQ(entry.parameterIndex, 3);
  EXPECT_EQ(entry.getPoints().size(), 2u);
  EXPECT_EQ(changes.getEntries()[1].parameterIndex, 1);
  struct Case {
    double x;
    float value;
  } const cases[] = {{5, 0.4f}, {-1, 0.2f}, {20, 0.6f}, {0, 0.2f}, {10, 0.6f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(entry.getValueAt(c.x), c.value) << c.x;
  }
  EXPECT_EQ(changes.findEntry(1), &changes.getEntries()[1]);
  EXPECT_EQ(changes.findEntry(7), nullptr);
}

TEST(ParameterChangesTest, PointsRefusedOutOfOrderOrRepeated) {
  ParameterChanges changes(2);
  EXPECT_TRUE(changes.addParameterChange(3, {10, 0.6f}));
  EXPECT_FALSE(changes.addParameterChange(3, {10, 0.6f}));
  EXPECT_TRUE(changes.addParameterChange(3, {10, 0.7f}));
  EXPECT_FLOAT_EQ(changes.findEntry(3)->getValueAt(10), 0.7f);
  EXPECT_FALSE(changes.addParameterChange(3, {9, 0.5f}));
  EXPECT_EQ(changes.findEntry(3)->getPoints().size(), 2u);
}

TEST(ParameterChangesTest, FullListsRefuseWithoutChanging) {
  ParameterChanges changes(1);
  EXPECT_TRUE(changes.addParameterChange(3, {0, 0.1f}));
  EXPECT_FALSE(changes.addParameterChange(4, {0, 0.1f}));
  EXPECT_TRUE(changes.addParameterChange(3, {1, 0.2f}));
  EXPECT_EQ(changes.getEntries().size(), 1u);
  EXPECT_EQ(changes.appendEntry(5), nullptr);

  // 64 points per entry: the 65th is refused.
  ParameterChanges points(1);
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(points.addParameterChange(0, {double(i), 0.5f}));
  }
  EXPECT_FALSE(points.addParameterChange(0, {64, 0.5f}));
  EXPECT_TRUE(points.addParameterChangeGrowing(0, {64, 0.5f}));
  EXPECT_EQ(points.findEntry(0)->getPoints().size(), 65u);
  EXPECT_TRUE(points.addParameterChangeGrowing(9, {0, 0.5f}));
  EXPECT_EQ(points.getCapacity(), 513u);
}

TEST(ParameterChangesTest, ClearReusesEntriesWithEmptyCurves) {
  ParameterChanges changes(2);
  changes.addParameterChange(3, {0, 0.1f});
  changes.addParameterChange(4, {0, 0.1f});
  changes.clear();
  EXPECT_TRUE(changes.isEmpty());
  EXPECT_TRUE(changes.addParameterChange(8, {5, 0.3f}));
  ASSERT_EQ(changes.getEntries().size(), 1u);
  EXPECT_EQ(changes.getEntries()[0].parameterIndex, 8);
  EXPECT_EQ(changes.getEntries()[0].getPoints().size(), 1u);
}

TEST(ParameterChangesTest, EmptyCurveAndRanges) {
  ParameterChange empty;
  EXPECT_EQ(empty.parameterIndex, -1);
  EXPECT_EQ(empty.getPoints().capacity(), 2048u);
  EXPECT_EQ(empty.getValueAt(3), 0.0f);
  ParameterChange curve(0, 8, {{0, 0.0f}, {4, 1.0f}, {4, 0.5f}, {8, 0.0f}});
  EXPECT_FLOAT_EQ(curve.getValueAt(4), 0.5f);  // the later of two points
  EXPECT_FLOAT_EQ(curve.getValueAt(2), 0.5f);
  auto range = curve.getPointsInRange(4, 4);
  EXPECT_EQ(range.first - curve.getPoints().begin(), 1);
  EXPECT_EQ(range.second - curve.getPoints().begin(), 3);
  ParameterChange capped(0, 2, {{0, 0.0f}, {1, 1.0f}, {2, 0.0f}});
  EXPECT_EQ(capped.getPoints().size(), 2u);
}

TEST(ParameterChangesTest, ListConstructorAndText) {
  ParameterChanges changes(4, {{3, {0, 0.25f}}, {3, {1.5, 0.5f}}});
  std::ostringstream text;
  text << changes;
  EXPECT_EQ(text.str(),
            "[\n"
            "    {\n"
            "        \"parameter_index\": 3\n"
            "        \"points\": [\n"
            "            [0, 0.25],\n"
            "            [1.5, 0.5]\n"
            "        ]\n"
            "    }\n"
            "]\n");
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
