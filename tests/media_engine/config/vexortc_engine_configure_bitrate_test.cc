// The configuration sections the bitrate analysis reads reach the video
// settings of the global context.
#include <gtest/gtest.h>

#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/context/nbr_global_context.h"

namespace nbr {
namespace vexortc_engine_configure_bitrate_test {

TEST(EngineConfigureBitrateTest, SectionsReachTheBitrateAnalysisSettings) {
  NBRGlobalContext context(0);
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"engine_VPM": {
      "ondemand": {"enable": true, "default": 3},
      "simfallback": {"force_enable": true, "threshold": 13},
      "auto_bitrate": {"720": [[30, 1200]]},
      "default_profile_ratio": {"live": 2.5},
      "video_rcqualitymode_config": {"vexovc1": {"enable": true,
          "min_duration_ms": 1000, "min_switch_interval_ms": 10000,
          "threshold": 0.8}},
      "video_send_dynamic_codec_params": {"enable": true}}})"));
  c.ApplyToGlobalConfig(&context);
  const NBRBitrateAnalysisSettings& b =
      context.video_settings().bitrate_analysis;
  EXPECT_EQ(b.on_demand_enable, true);
  EXPECT_EQ(b.on_demand_default, 3);
  ASSERT_TRUE(b.simfallback);
  EXPECT_EQ(b.simfallback->force_enable, true);
  EXPECT_FLOAT_EQ(*b.simfallback->threshold, 1.3f);
  ASSERT_TRUE(b.auto_bitrate);
  EXPECT_EQ(b.auto_bitrate->at(921600).at(0),
            (std::pair<int32_t, int32_t>(30, 1200000)));
  EXPECT_EQ(b.profile_factor_live, 2.5f);
  EXPECT_FALSE(b.profile_factor_game);
  ASSERT_TRUE(b.rc_quality_mode_vexovc1);
  EXPECT_EQ(b.rc_quality_mode_vexovc1->min_duration_ms, 1000);
  ASSERT_TRUE(b.dynamic_codec_params);
  EXPECT_TRUE(b.dynamic_codec_params->enable);

  // A text without the sections clears them.
  NBREngineConfigure empty;
  ASSERT_EQ(0, empty.Parse(R"({"engine_VPM": {}})"));
  empty.ApplyToGlobalConfig(&context);
  EXPECT_FALSE(b.simfallback);
  EXPECT_FALSE(b.auto_bitrate);
  EXPECT_FALSE(b.rc_quality_mode_vexovc1);
  EXPECT_FALSE(b.on_demand_enable);
}

}  // namespace vexortc_engine_configure_bitrate_test
}  // namespace nbr
