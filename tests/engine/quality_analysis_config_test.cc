// The engine configuration keys the camera and screen quality analyses read
// reach the video settings: the "pre_a" frame-rate adaptation, overuse
// detector and scaler values, "low_bitrate_adapt", the quality modes of
// "VideoQuality" and "ScreenVideoQuality", the "rc" QP ranges and the
// performance manager switch.
#include "media_engine/config/vexortc_engine_configure.h"

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"

namespace nbr {
namespace quality_analysis_config_test {

TEST(QualityAnalysisConfigTest, KeysReachVideoSettings) {
  NBRGlobalContext context(0);
  NBREngineConfigure c;
  NBRVideoSettings& s = context.video_settings();
  // Defaults before any text.
  EXPECT_FLOAT_EQ(0.8f, s.framerate_factor);
  EXPECT_EQ(4, s.min_framerate);
  EXPECT_TRUE(s.overuse_detector_enable);
  EXPECT_EQ(5000, s.overuse_check_interval_ms);
  EXPECT_EQ(2000, s.scaler_sampling_period_ms);
  EXPECT_FALSE(s.VideoQuality.has_value());
  EXPECT_FALSE(s.perf_manager_enable);

  ASSERT_EQ(0, c.Parse(R"({"engine_VPM":{
      "pre_a":{"AjustmentRate":0.7,"MinFR":6,"EnableOveruseDetector":false,
               "CpuDetectIntervalMs":3000,"ScalerSamplingPeriodMs":1500,
               "ScreenQuality":true,"ScreenPerf":true,"SQMidFps":12},
      "low_bitrate_adapt":{"enable_adapt":true,"low_bitrate":600,
               "origin_width":1280,"origin_height":720,"enc_width":640,
               "enc_height":360,"time_span":7000},
      "VideoQuality":{"mode":"clear","clear":{"min_qp":20,"max_qp":38}},
      "ScreenVideoQuality":{"mode":"smooth"},
      "rc":{"MinQp":19,"MaxQp":41,"SccMinQp":22,"SccMaxQp":44},
      "perf_manager":{"enable":true}}})"));
  c.ApplyToGlobalConfig(&context);
  EXPECT_FLOAT_EQ(0.7f, s.framerate_factor);
  EXPECT_EQ(6, s.min_framerate);
  EXPECT_FALSE(s.overuse_detector_enable);
  EXPECT_EQ(3000, s.overuse_check_interval_ms);
  EXPECT_EQ(1500, s.scaler_sampling_period_ms);
  EXPECT_TRUE(s.ScreenQuality);
  EXPECT_TRUE(s.ScreenPerf);
  EXPECT_EQ(std::optional<int32_t>(12), s.SQMidFps);
  EXPECT_TRUE(s.enable_adapt);
  EXPECT_EQ(600, s.low_bitrate);
  EXPECT_EQ(1280, s.origin_width);
  EXPECT_EQ(720, s.origin_height);
  EXPECT_EQ(640, s.enc_width);
  EXPECT_EQ(360, s.enc_height);
  EXPECT_EQ(7000, s.time_span);
  ASSERT_TRUE(s.VideoQuality.has_value());
  EXPECT_EQ(std::optional<int32_t>(1), s.VideoQuality->mode);
  EXPECT_EQ(std::optional<int32_t>(20), s.VideoQuality->clear.min_qp);
  EXPECT_EQ(std::optional<int32_t>(38), s.VideoQuality->clear.max_qp);
  EXPECT_EQ(std::optional<int32_t>(2), s.ScreenVideoQuality.mode);
  EXPECT_EQ(std::optional<int32_t>(19), s.encoder_min_qp);
  EXPECT_EQ(std::optional<int32_t>(41), s.encoder_max_qp);
  EXPECT_EQ(std::optional<int32_t>(22), s.scc_min_qp);
  EXPECT_EQ(std::optional<int32_t>(44), s.scc_max_qp);
  EXPECT_TRUE(s.perf_manager_enable);

  // A later text that names none of them keeps the "pre_a" values; the
  // "low_bitrate_adapt" section has defaults of its own, which come back.
  ASSERT_EQ(0, c.Parse(R"({"engine_VPM":{}})"));
  c.ApplyToGlobalConfig(&context);
  EXPECT_FLOAT_EQ(0.7f, s.framerate_factor);
  EXPECT_EQ(3000, s.overuse_check_interval_ms);
  EXPECT_EQ(1500, s.scaler_sampling_period_ms);
  EXPECT_FALSE(s.enable_adapt);
  EXPECT_EQ(-1, s.time_span);
}

}  // namespace quality_analysis_config_test
}  // namespace nbr
