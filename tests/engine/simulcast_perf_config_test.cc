// The simulcast performance keys of the engine configuration reach the
// settings the simulcast quality analysis reads.
#include "media_engine/config/vexortc_engine_configure.h"

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"

namespace nbr {
namespace simulcast_perf_config_test {

TEST(SimulcastPerfConfigTest, SimPerfKeysReachVideoSettings) {
  NBRGlobalContext context(0);
  NBREngineConfigure c;
  NBRVideoSettings& s = context.video_settings();
  // Defaults before any text.
  EXPECT_FALSE(s.simulcast_analysis);
  EXPECT_FALSE(s.pixel_budget_enable);
  EXPECT_EQ(5, s.min_reactivation_interval_s);
  EXPECT_FALSE(s.simulcast_grades);

  ASSERT_EQ(0, c.Parse(R"({"engine_VPM":{"simPerf":{"staticPerfEnable":true,
      "dynamicPerfEnable":true,"maxEncDelay":450,"curveStdRatio":1.5,
      "reactivationIntervalSec":12},
      "video_send_grade_config":{"simulast":{"smooth_mode":{
        "table":[[129600,20,10],[0,10,5]]}}},
      "perf_manager":{"enable":true}}})"));
  c.ApplyToGlobalConfig(&context);
  EXPECT_TRUE(s.simulcast_analysis);
  EXPECT_TRUE(s.pixel_budget_enable);
  EXPECT_EQ(450, s.pixel_budget_bitrate);
  EXPECT_FLOAT_EQ(1.5f, s.pixel_budget_factor);
  EXPECT_EQ(12, s.min_reactivation_interval_s);
  ASSERT_TRUE(s.simulcast_grades);
  ASSERT_EQ(1u, s.simulcast_grades->count(1));
  ASSERT_EQ(2u, s.simulcast_grades->at(1).table.size());
  EXPECT_EQ(129600, s.simulcast_grades->at(1).table[0][0]);
  EXPECT_TRUE(s.perf_manager_enable);

  // A later text that names none of them keeps them.
  ASSERT_EQ(0, c.Parse(R"({"engine_VPM":{}})"));
  c.ApplyToGlobalConfig(&context);
  EXPECT_TRUE(s.pixel_budget_enable);
  EXPECT_EQ(12, s.min_reactivation_interval_s);
}

}  // namespace simulcast_perf_config_test
}  // namespace nbr
