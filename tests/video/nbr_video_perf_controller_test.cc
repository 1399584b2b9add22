#include "video/nbr_video_perf_controller.h"

#include <gtest/gtest.h>

namespace nbr {
namespace nbr_video_perf_controller_test {

// Present values replace the decoder thresholds; absent ones keep theirs.
TEST(VideoPerfControllerTest, UpdateConfigureCopiesPresentValues) {
  NBRVideoPerfController controller(nullptr, nullptr);
  EXPECT_EQ(1, controller.kind());
  SubDynamicPerfConfig first;
  first.DecUsageHigh = 90;
  first.DecFrameDiffLow = 20;
  first.DecPerfTimeWindow_ms = 3000;
  first.EnableLocalPerfAdjust = true;
  controller.update_configure(first);
  EXPECT_EQ(90, controller.decode_usage_high());
  EXPECT_EQ(50, controller.decode_usage_low());
  EXPECT_EQ(100, controller.frame_diff_high());
  EXPECT_EQ(20, controller.frame_diff_low());
  EXPECT_EQ(3000, controller.window_ms());
  EXPECT_TRUE(controller.local_perf_adjust());

  SubDynamicPerfConfig second;
  second.DecUsageLow = 40;
  second.main_stream_count = 3;
  controller.update_configure(second);
  EXPECT_EQ(90, controller.decode_usage_high());
  EXPECT_EQ(40, controller.decode_usage_low());
  EXPECT_EQ(3000, controller.window_ms());
  EXPECT_TRUE(controller.local_perf_adjust());
  // The decoder side gets the whole part.
  EXPECT_EQ(3, controller.decoder_side_config().main_stream_count);
}

TEST(VideoPerfControllerTest, SubscribeParamsUntilTheTrackGoes) {
  NBRVideoPerfController controller(nullptr, nullptr);
  EXPECT_FALSE(controller.update_subscribe(7, ""));
  EXPECT_EQ(nullptr, controller.subscribe_params(7));
  EXPECT_TRUE(controller.update_subscribe(7, "w=640"));
  ASSERT_NE(nullptr, controller.subscribe_params(7));
  EXPECT_EQ("w=640", *controller.subscribe_params(7));
  controller.on_track_removed(7, 3);
  EXPECT_EQ(nullptr, controller.subscribe_params(7));
}

}  // namespace nbr_video_perf_controller_test
}  // namespace nbr
