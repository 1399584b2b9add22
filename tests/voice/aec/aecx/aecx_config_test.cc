#include "voice/aec/aecx/aecx_config.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace nbr {
namespace {

TEST(AecxConfigTest, DefaultsMatchTheDocumentedValues) {
  static_assert(std::is_trivially_copyable<AecxConfig>::value,
                "the record is copied member by member");
  const AecxConfig c;
  EXPECT_FALSE(c.two_channel_render);
  EXPECT_EQ(c.bgm_aec_level, 0);
  EXPECT_EQ(c.excess_render_interval_blocks, 250);
  EXPECT_EQ(c.max_excess_render_blocks, 8);
  EXPECT_FALSE(c.fft_option);

  EXPECT_EQ(c.delay.default_delay_blocks, 5);
  EXPECT_EQ(c.delay.down_sampling_factor, 8);
  EXPECT_EQ(c.delay.matched_filter_count, 7);
  EXPECT_EQ(c.delay.delay_group_value_4, 32);
  EXPECT_EQ(c.delay.delay_group_value_5, 1);
  EXPECT_EQ(c.delay.capture_delay_samples, 0);
  EXPECT_FLOAT_EQ(c.delay.delay_group_ratio_1, 0.7f);
  EXPECT_FLOAT_EQ(c.delay.delay_group_ratio_2, 0.2f);
  EXPECT_EQ(c.delay.delay_group_count_1, 5);
  EXPECT_EQ(c.delay.delay_group_count_2, 20);

  const AecxConfig::EchoPath& p = c.echo_path;
  EXPECT_EQ(p.delay_estimator_variant, 1);
  EXPECT_EQ(p.delay_lag_count, 80);
  EXPECT_EQ(p.echo_remover_mode, 2);
  EXPECT_EQ(p.filter_length_a, 4);
  EXPECT_EQ(p.filter_length_b, 3);
  EXPECT_EQ(p.echo_path_count_1, 250);
  EXPECT_FLOAT_EQ(p.initial_seconds, 2.5f);
  EXPECT_FALSE(p.conservative_start);
  EXPECT_FLOAT_EQ(p.erle_min, 1.0f);
  EXPECT_FLOAT_EQ(p.erle_max_low, 4.0f);
  EXPECT_FLOAT_EQ(p.erle_max_high, 1.5f);
  EXPECT_TRUE(p.erle_onset_detection);
  EXPECT_EQ(p.echo_path_count_2, 1);
  EXPECT_FLOAT_EQ(p.echo_path_gain_1, 1.0f);
  EXPECT_FLOAT_EQ(p.echo_path_gain_2, 0.83f);
  EXPECT_TRUE(p.echo_audibility_flag);
  EXPECT_TRUE(p.echo_path_flag_2);
  EXPECT_FALSE(p.bounded_erl);
  EXPECT_FLOAT_EQ(p.active_render_limit, 100.0f);
  EXPECT_FLOAT_EQ(p.render_limit_2, 150.0f);
  EXPECT_FLOAT_EQ(p.render_limit_3, 20.0f);
  EXPECT_FALSE(p.echo_path_flag_3);
  EXPECT_FALSE(p.echo_path_flag_4);

  const AecxConfig::NoiseFloor& n = c.noise_floor;
  EXPECT_EQ(n.noise_floor_hold, 50);
  EXPECT_FLOAT_EQ(n.min_noise_floor_power, 1638400.0f);
  EXPECT_FLOAT_EQ(n.stationary_gate_slope, 10.0f);
  EXPECT_FLOAT_EQ(n.noise_floor_value_4, 27509.42f);
  EXPECT_FLOAT_EQ(n.noise_floor_value_5, 0.3f);
  EXPECT_EQ(n.noise_floor_window_1, 1);
  EXPECT_EQ(n.noise_floor_window_2, 1);
  EXPECT_EQ(n.noise_floor_window_3, 10);
  EXPECT_EQ(n.noise_floor_window_4, 10);
  EXPECT_FLOAT_EQ(n.noise_floor_gain_1, 1.0f);
  EXPECT_FLOAT_EQ(n.noise_floor_gain_2, 0.001f);

  const AecxConfig::Suppressor& s = c.suppressor;
  EXPECT_EQ(s.suppressor_count_1, 4);
  EXPECT_FLOAT_EQ(s.suppressor_ratio_1, 0.25f);
  EXPECT_FLOAT_EQ(s.suppressor_ratio_2, 0.8f);
  EXPECT_FLOAT_EQ(s.suppressor_level, 30.0f);
  EXPECT_EQ(s.suppressor_hold, 20);
  EXPECT_EQ(s.suppressor_trigger, 3);
  EXPECT_TRUE(s.suppressor_flag_1);
  EXPECT_FLOAT_EQ(s.suppressor_gain_1, 1.0f);
  EXPECT_FLOAT_EQ(s.suppressor_gain_2, 0.1f);
  EXPECT_FLOAT_EQ(s.suppressor_floor, 0.00001f);
  EXPECT_FALSE(s.suppressor_flag_2);
  EXPECT_FALSE(s.suppressor_flag_3);
}

TEST(AecxConfigTest, OverridesFollowDelayModeAndLevel) {
  struct Case {
    int32_t delay_mode;
    int32_t level;
    int32_t variant;
    int32_t lags;
    int32_t remover_mode;
    int32_t length_a;
    int32_t length_b;
    int64_t capture_delay;
  };
  const Case kCases[] = {
      {3, 2, 3, 10, 1, 4, 20, 0},
      {2, 2, 2, 30, 3, 4, 3, 320},
      {1, 2, 1, 80, 2, 8, 3, 0},
      {0, 2, 0, 80, 2, 8, 3, 0},
      {-2, 2, -2, 80, 2, 8, 3, 0},
      {4, 2, 1, 80, 2, 4, 3, 0},
      {9, 1, 1, 80, 2, 4, 3, 0},
      // Level 0 forces echo remover mode 0 whatever the delay mode.
      {3, 0, 3, 10, 0, 4, 20, 0},
      {2, 0, 2, 30, 0, 4, 3, 320},
      {1, 0, 1, 80, 0, 8, 3, 0},
      {5, 0, 1, 80, 0, 4, 3, 0},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "delay mode " << k.delay_mode << " level " << k.level);
    AecxConfig config;
    AecxOverrides o;
    o.aec_delay_mode = k.delay_mode;
    o.aec_level = k.level;
    ApplyAecxOverrides(o, &config);
    EXPECT_EQ(config.echo_path.delay_estimator_variant, k.variant);
    EXPECT_EQ(config.echo_path.delay_lag_count, k.lags);
    EXPECT_EQ(config.echo_path.echo_remover_mode, k.remover_mode);
    EXPECT_EQ(config.echo_path.filter_length_a, k.length_a);
    EXPECT_EQ(config.echo_path.filter_length_b, k.length_b);
    EXPECT_EQ(config.delay.capture_delay_samples, k.capture_delay);
  }
}

TEST(AecxConfigTest, OverridesCopyFlagsAndLevelAndLeaveTheRest) {
  AecxConfig config;
  config.delay.down_sampling_factor = 4;
  AecxOverrides o;
  o.fft_option = true;
  o.two_channel_render = true;
  o.aec_delay_mode = 4;
  o.aec_level = 2;
  o.bgm_aec_level = 3;
  ApplyAecxOverrides(o, &config);
  EXPECT_TRUE(config.fft_option);
  EXPECT_TRUE(config.two_channel_render);
  EXPECT_EQ(config.bgm_aec_level, 3);
  EXPECT_EQ(config.delay.down_sampling_factor, 4);
  EXPECT_EQ(config.excess_render_interval_blocks, 250);
  ApplyAecxOverrides(o, nullptr);  // Refused without harm.
}

TEST(AecxConfigTest, CopiesAreIndependent) {
  AecxConfig original;
  const AecxConfig copy = original;
  AecxConfig::Suppressor sub_copy = original.suppressor;
  original.echo_path.echo_remover_mode = 3;
  original.suppressor.suppressor_hold = 99;
  original.delay.capture_delay_samples = 320;
  EXPECT_EQ(copy.echo_path.echo_remover_mode, 2);
  EXPECT_EQ(copy.suppressor.suppressor_hold, 20);
  EXPECT_EQ(copy.delay.capture_delay_samples, 0);
  EXPECT_EQ(sub_copy.suppressor_hold, 20);
}

}  // namespace
}  // namespace nbr
