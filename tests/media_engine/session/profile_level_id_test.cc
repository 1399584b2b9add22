#include "media_engine/session/profile_level_id.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(H264ProfileLevelIdTest, ParseTable) {
  struct Case {
    const char* text;
    bool ok;
    H264Profile profile;
    H264Level level;
  } cases[] = {
      {"42e01f", true, H264Profile::ConstrainedBaseline, H264Level::kLevel3_1},
      {"42001f", true, H264Profile::Baseline, H264Level::kLevel3_1},
      {"4d001f", true, H264Profile::Main, H264Level::kLevel3_1},
      {"640c1f", true, H264Profile::ConstrainedHigh, H264Level::kLevel3_1},
      {"64001f", true, H264Profile::High, H264Level::kLevel3_1},
      {"42f00b", true, H264Profile::ConstrainedBaseline, H264Level::kLevel1_b},
      {"42e00b", true, H264Profile::ConstrainedBaseline, H264Level::kLevel1_1},
      {"42e01", false, H264Profile::High, H264Level::kLevel1},
      {"000000", false, H264Profile::High, H264Level::kLevel1},
      {"42e035", false, H264Profile::High, H264Level::kLevel1},
      {"6e001f", false, H264Profile::High, H264Level::kLevel1},
  };
  for (const auto& c : cases) {
    auto parsed = ParseH264ProfileLevelIdText(c.text);
    ASSERT_EQ(c.ok, parsed.has_value()) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.profile, parsed->profile) << c.text;
      EXPECT_EQ(c.level, parsed->level) << c.text;
      // RFC 6184 texts of the canonical profiles write back unchanged.
      auto text = FormatH264ProfileLevelId(parsed->profile, parsed->level);
      ASSERT_TRUE(text.has_value());
      EXPECT_EQ(*ParseH264ProfileLevelIdText(*text), *parsed);
    }
  }
  EXPECT_EQ("42e01f",
            *FormatH264ProfileLevelId(H264Profile::ConstrainedBaseline,
                                      H264Level::kLevel3_1));
  EXPECT_FALSE(
      FormatH264ProfileLevelId(H264Profile::High, H264Level::kLevel1_b));
}

TEST(H264ProfileLevelIdTest, SameProfile) {
  CodecParameterMap none;
  CodecParameterMap cb = {{"profile-level-id", "42e01f"}};
  CodecParameterMap b = {{"profile-level-id", "42001f"}};
  CodecParameterMap cb_other_level = {{"profile-level-id", "42e00a"}};
  EXPECT_TRUE(H264ProfilesMatch(none, cb));
  EXPECT_FALSE(H264ProfilesMatch(none, b));
  EXPECT_TRUE(H264ProfilesMatch(cb, cb_other_level));
}

TEST(H264ProfileLevelIdTest, AnswerLevels) {
  auto answer = [](CodecParameterMap local, CodecParameterMap remote) {
    CodecParameterMap out;
    MakeH264AnswerProfileLevelId(local, remote, &out);
    return out["profile-level-id"];
  };
  CodecParameterMap local = {{"profile-level-id", "42e01f"}};
  CodecParameterMap remote = {{"profile-level-id", "42e00a"}};
  EXPECT_EQ("42e00a", answer(local, remote));
  local["level-asymmetry-allowed"] = "1";
  EXPECT_EQ("42e00a", answer(local, remote));
  remote["level-asymmetry-allowed"] = "1";
  EXPECT_EQ("42e01f", answer(local, remote));
  // 1b against 1 and 1.1.
  EXPECT_EQ("42e00a", answer({{"profile-level-id", "42f00b"}},
                             {{"profile-level-id", "42e00a"}}));
  EXPECT_EQ("42f00b", answer({{"profile-level-id", "42f00b"}},
                             {{"profile-level-id", "42e00b"}}));
  CodecParameterMap untouched = {{"x", "y"}};
  MakeH264AnswerProfileLevelId({}, {}, &untouched);
  EXPECT_EQ(1u, untouched.size());
}

TEST(H264ProfileLevelIdTest, MaxLevel) {
  EXPECT_EQ(H264Level::kLevel3_1, *MaxH264LevelFor(1280 * 720, 30));
  EXPECT_EQ(H264Level::kLevel1_b, *MaxH264LevelFor(99 * 256, 15));
  EXPECT_FALSE(MaxH264LevelFor(10, 30));
}

TEST(VexoVC1ProfileLevelTest, ParseAndAnswer) {
  auto def = VexoVC1ProfileLevelOfParams({{"profile-id", "1"}});
  ASSERT_TRUE(def);
  EXPECT_EQ(1, def->profile);
  EXPECT_EQ(93, def->level);
  EXPECT_FALSE(ParseVexoVC1ProfileLevelText("3", "93"));
  EXPECT_FALSE(ParseVexoVC1ProfileLevelText("1", "94"));
  EXPECT_EQ(30, ParseVexoVC1ProfileLevelText("1", "286")->level);
  EXPECT_FALSE(ParseVexoVC1ProfileLevelText("1", "256"));
  CodecParameterMap answer;
  MakeVexoVC1AnswerProfileLevel({{"profile-id", "2"},
                                 {"level-id", "120"},
                                 {"level-asymmetry-allowed", "1"}},
                                {{"profile-id", "2"},
                                 {"level-id", "150"},
                                 {"level-asymmetry-allowed", "1"}},
                                &answer);
  EXPECT_EQ("2", answer["profile-id"]);
  EXPECT_EQ("120", answer["level-id"]);
  EXPECT_EQ("B00000000000", answer["interop-constraints"]);
  answer.clear();
  MakeVexoVC1AnswerProfileLevel({{"profile-id", "1"}, {"level-id", "150"}},
                                {{"profile-id", "1"}, {"level-id", "120"}},
                                &answer);
  EXPECT_EQ("120", answer["level-id"]);
}

}  // namespace
}  // namespace vexo
