#include "video/quality/nbr_codec_rule_evaluator.h"

#include <gtest/gtest.h>

#include <vector>

namespace nbr {
namespace codec_rule_evaluator_test {

const VideoCodecConfig kOpenH264 = MakeVideoCodecConfig(0, 1, 2, 2);
const VideoCodecConfig kX264 = MakeVideoCodecConfig(0, 1, 2, 3);
const VideoCodecConfig kVtb = MakeVideoCodecConfig(0, 2, 2, 5);

EncoderChoice Medium(const VideoCodecConfig& config) {
  return EncoderChoice{config, kEncoderPresetMedium};
}

EncoderCapability Capability(uint8_t temporal_layers, bool roi) {
  EncoderCapability capability;
  capability.presets = {kEncoderPresetMedium};
  capability.max_temporal_layers = temporal_layers;
  capability.roi = roi;
  return capability;
}

CodecRuleInput Input(bool svc, bool roi, bool fallback) {
  CodecRuleInput input;
  input.svc = svc;
  input.roi = roi;
  input.fallback = fallback;
  return input;
}

TEST(CodecRuleEvaluatorTest, FallbackRuleAloneScoresTenInListOrder) {
  CodecRuleEvaluator evaluator({});
  ASSERT_TRUE(evaluator.Evaluate({Medium(kVtb), Medium(kOpenH264)},
                                 Input(false, false, true)));
  ASSERT_EQ(1u, evaluator.rules().size());
  ASSERT_EQ(2u, evaluator.candidates().size());
  EXPECT_EQ(Medium(kVtb), evaluator.candidates()[0].choice);
  EXPECT_EQ(Medium(kOpenH264), evaluator.candidates()[1].choice);
  for (const EvaluatedCandidate& e : evaluator.candidates()) {
    EXPECT_EQ(10, e.score);
    EXPECT_EQ(kCodecRuleFallback, e.rule_mask);
  }
}

// A candidate of both the SVC and the ROI rule scores 80 x 2 + 70; one of
// the ROI rule alone 70 x 2; one of no rule 0, unbounded, ranked last.
TEST(CodecRuleEvaluatorTest, ScoresOfTwoRules) {
  EncoderCapabilityMap caps;
  caps[kOpenH264] = Capability(4, true);
  caps[kX264] = Capability(1, true);
  CodecRuleEvaluator evaluator(caps);
  CodecRuleInput input = Input(true, true, false);
  input.svc_min_framerate = 8;
  input.roi_min_framerate = 10;
  evaluator.Evaluate({Medium(kVtb), Medium(kX264), Medium(kOpenH264)}, input);
  ASSERT_EQ(2u, evaluator.rules().size());
  EXPECT_EQ(kCodecRuleSvc, evaluator.rules()[0].type);
  const std::vector<EvaluatedCandidate>& c = evaluator.candidates();
  ASSERT_EQ(3u, c.size());
  EXPECT_EQ(Medium(kOpenH264), c[0].choice);
  EXPECT_EQ(230, c[0].score);
  EXPECT_EQ(kCodecRuleSvc | kCodecRuleRoi, c[0].rule_mask);
  EXPECT_EQ(10, c[0].min_framerate);
  EXPECT_EQ(Medium(kX264), c[1].choice);
  EXPECT_EQ(140, c[1].score);
  EXPECT_EQ(Medium(kVtb), c[2].choice);
  EXPECT_EQ(0, c[2].score);
  EXPECT_EQ(0, c[2].rule_mask);
  EXPECT_EQ(INT32_MAX, c[2].max_width);
  EXPECT_EQ(
      "<H264_software_profile_baseline_OpenH264,1>{{0*0,2147483647*2147483647},"
      "{10,2147483647},3,230} ",
      evaluator.ToString().substr(0, evaluator.ToString().find(' ') + 1));
}

TEST(CodecRuleEvaluatorTest, HardwareForRoiAddsTheListsHardwareChoices) {
  CodecRuleEvaluator evaluator({});
  CodecRuleInput input = Input(false, true, false);
  input.hardware_for_roi = true;
  evaluator.Evaluate({Medium(kOpenH264), Medium(kVtb)}, input);
  EXPECT_EQ(Medium(kVtb), evaluator.candidates()[0].choice);
  EXPECT_EQ(70, evaluator.candidates()[0].score);
  EXPECT_EQ(0, evaluator.candidates()[1].score);
}

TEST(CodecRuleEvaluatorTest, NothingToOfferWhenTheBestScoresZero) {
  CodecRuleEvaluator evaluator({});
  evaluator.Evaluate({Medium(kOpenH264)}, Input(false, false, false));
  EXPECT_FALSE(evaluator.Best(1280, 720, 30).first);
  EXPECT_EQ(kCodecRuleNothingToOffer,
            evaluator.Check(1280, 720, 30, Medium(kOpenH264)));
  // Nothing found is no miss: the evaluator stays valid.
  EXPECT_TRUE(evaluator.valid());
}

TEST(CodecRuleEvaluatorTest, CheckCodes) {
  EncoderCapabilityMap caps;
  caps[kOpenH264] = Capability(4, false);
  CodecRuleEvaluator evaluator(caps);
  evaluator.Evaluate({Medium(kOpenH264), Medium(kX264)},
                     Input(true, false, false));
  struct Case {
    int32_t framerate;
    EncoderChoice current;
    int32_t code;
  };
  const Case cases[] = {
      {30, Medium(kOpenH264), kCodecRuleFits},
      {8, Medium(kOpenH264), kCodecRuleFits},
      {5, Medium(kOpenH264), kCodecRuleOutOfRange},
      {30, Medium(kX264), kCodecRuleNotBest},
      {30, EncoderChoice{kOpenH264, kEncoderPresetFast}, kCodecRuleNotBest},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, evaluator.Check(1280, 720, c.framerate, c.current))
        << c.framerate;
  }
}

// A miss without the fallback rule invalidates the evaluator for good.
TEST(CodecRuleEvaluatorTest, InvalidAfterAMiss) {
  EncoderCapabilityMap caps;
  caps[kOpenH264] = Capability(4, false);
  CodecRuleEvaluator evaluator(caps);
  evaluator.Evaluate({Medium(kOpenH264)}, Input(true, false, false));
  EXPECT_TRUE(evaluator.Best(1280, 720, 30).first);
  EXPECT_FALSE(evaluator.Best(1280, 720, 5).first);
  EXPECT_FALSE(evaluator.valid());
  EXPECT_EQ(kCodecRuleInvalid,
            evaluator.Check(1280, 720, 30, Medium(kOpenH264)));
  EXPECT_FALSE(evaluator.Best(1280, 720, 30).first);
  evaluator.Evaluate({Medium(kOpenH264)}, Input(true, false, false));
  EXPECT_FALSE(evaluator.valid());
}

// With the fallback rule a miss of the best picks the first fallback choice
// that scored.
TEST(CodecRuleEvaluatorTest, MissFallsBackInTheRulesOrder) {
  EncoderCapabilityMap caps;
  caps[kX264] = Capability(4, false);
  CodecRuleEvaluator evaluator(caps);
  evaluator.Evaluate({Medium(kX264), Medium(kVtb), Medium(kOpenH264)},
                     Input(true, false, true));
  ASSERT_EQ(Medium(kX264), evaluator.candidates()[0].choice);
  const auto picked = evaluator.Best(1280, 720, 5);
  ASSERT_TRUE(picked.first);
  EXPECT_EQ(Medium(kVtb), picked.second.choice);
  EXPECT_EQ(kCodecRuleFallback, picked.second.rule_mask);
  EXPECT_FALSE(evaluator.valid());
}

// The capability map is walked by ascending hash key: the SVC rule's
// choices come in the same order whatever the map's insertion order.
TEST(CodecRuleEvaluatorTest, RulesRepeatWhateverTheMapOrder) {
  EncoderCapabilityMap a;
  EncoderCapabilityMap b;
  const VideoCodecConfig configs[] = {kVtb, kX264, kOpenH264,
                                      MakeVideoCodecConfig(1, 2, 11, 5)};
  for (const VideoCodecConfig& c : configs)
    a[c] = Capability(2, false);
  for (int i = 3; i >= 0; --i)
    b[configs[i]] = Capability(2, false);
  CodecRuleEvaluator first(a);
  CodecRuleEvaluator second(b);
  first.Evaluate({}, Input(true, false, false));
  second.Evaluate({}, Input(true, false, false));
  const std::vector<EncoderChoice>& x = first.rules()[0].choices;
  const std::vector<EncoderChoice>& y = second.rules()[0].choices;
  ASSERT_EQ(4u, x.size());
  ASSERT_EQ(x.size(), y.size());
  for (size_t i = 0; i < x.size(); ++i)
    EXPECT_EQ(x[i].config, y[i].config);
  EXPECT_EQ(kOpenH264, x[0].config);
  EXPECT_EQ(MakeVideoCodecConfig(1, 2, 11, 5), x[3].config);
}

}  // namespace codec_rule_evaluator_test
}  // namespace nbr
