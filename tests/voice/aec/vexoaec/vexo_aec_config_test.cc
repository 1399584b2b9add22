#include "voice/aec/vexoaec/vexo_aec_config.h"

#include <string.h>

#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

VexoAecSettings ConfigSettings(int rate,
                               int aec_enable,
                               int aec_level,
                               int ans_enable,
                               int ans_level,
                               int delay_mode = 2,
                               int channels = 1,
                               int two_mic = 0) {
  VexoAecSettings s;
  s.sample_rate_hz = rate;
  s.capture_channels = channels;
  s.render_channels = 1;
  s.output_channels = channels;
  s.delay_mode = delay_mode;
  s.aec_enable = aec_enable;
  s.aec_level = aec_level;
  s.ans_enable = ans_enable;
  s.ans_level = ans_level;
  s.two_mic_select = two_mic;
  return s;
}

// Stage switches and levels derived from the requested levels.
struct ConfigLevelCase {
  int rate;
  int aec_enable;
  int aec_level;
  int ans_enable;
  int ans_level;
  // Expected.
  int delay_on, filter_on, suppressor_on, ns_on, comfort_on, limiter_on;
  int level, profile, ns_level;
};

TEST(VexoAecConfigTest, LevelsChooseTheStages) {
  const ConfigLevelCase cases[] = {
      // Default wrapper settings: level 2, ANS level 3.
      {48000, 1, 2, 1, 3, 1, 1, 1, 1, 0, 0, 2, 2, 3},
      {16000, 1, 2, 1, 3, 1, 1, 1, 1, 0, 0, 2, 2, 3},
      // Echo cancellation off: every echo stage off whatever the level.
      {48000, 0, 4, 1, 2, 0, 0, 0, 1, 0, 0, -1, 1, 2},
      // -5 acts as -1, 9 as 4.
      {48000, 1, -5, 1, 1, 0, 0, 0, 1, 0, 0, -1, 1, 1},
      {48000, 1, 9, 1, 1, 1, 1, 1, 1, 1, 0, 4, 4, 1},
      {16000, 1, 9, 0, 1, 1, 1, 1, 0, 1, 0, 4, 4, 1},
      // Level 0: filter and delay only; level 1 adds the suppressor.
      {16000, 1, 0, 1, 2, 1, 1, 0, 1, 0, 0, 0, 1, 2},
      {16000, 1, 1, 1, 2, 1, 1, 1, 1, 0, 0, 1, 1, 2},
      // Level 3: comfort noise; the residual limiter only at 48 kHz.
      {48000, 1, 3, 1, 2, 1, 1, 1, 1, 1, 1, 3, 3, 2},
      {16000, 1, 3, 1, 2, 1, 1, 1, 1, 1, 0, 3, 3, 2},
      // ANS level 0 turns the stage off (ns_level 1); 7 acts as 3; -2 as 0.
      {48000, 1, 2, 1, 0, 1, 1, 1, 0, 0, 0, 2, 2, 1},
      {48000, 1, 2, 1, 7, 1, 1, 1, 1, 0, 0, 2, 2, 3},
      {48000, 1, 2, 1, -2, 1, 1, 1, 0, 0, 0, 2, 2, 1},
      // ANS disabled with a level: off, level kept for the tables.
      {48000, 1, 2, 0, 2, 1, 1, 1, 0, 0, 0, 2, 2, 2},
  };
  for (const ConfigLevelCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.rate << " aec " << c.aec_enable << "/" << c.aec_level
                 << " ans " << c.ans_enable << "/" << c.ans_level);
    VexoAecConfig cfg;
    ASSERT_EQ(
        0, VexoAecBuildConfig(ConfigSettings(c.rate, c.aec_enable, c.aec_level,
                                             c.ans_enable, c.ans_level),
                              10, &cfg));
    EXPECT_EQ(c.delay_on, cfg.delay_estimation_enable);
    EXPECT_EQ(c.filter_on, cfg.linear_filter_enable);
    EXPECT_EQ(c.suppressor_on, cfg.echo_suppressor_enable);
    EXPECT_EQ(c.ns_on, cfg.noise_suppressor_enable);
    EXPECT_EQ(c.comfort_on, cfg.comfort_noise_enable);
    EXPECT_EQ(c.limiter_on, cfg.residual_limiter_enable);
    EXPECT_EQ(c.level, cfg.aec_level);
    EXPECT_EQ(c.profile, cfg.suppression_profile);
    EXPECT_EQ(c.ns_level, cfg.ns_level);
  }
}

// Sizes, windows and the per-stage layouts by rate and level.
struct ConfigLayoutCase {
  int rate;
  int aec_level;
  int delay_mode;
  int frame, fft, hop;
  int max_delay_samples, max_lag_blocks;
  std::vector<int> windows;
  int short_taps;
  std::vector<int> group_taps;
  int end_bin;
  int active_bins, active_bands, band_count;
  std::vector<int> edges;
};

TEST(VexoAecConfigTest, LayoutFollowsRateAndLevel) {
  const ConfigLayoutCase cases[] = {
      {16000,
       1,
       2,
       160,
       320,
       160,
       12800,
       80,
       {640, 960, 960, 640, 640, 640, 640},
       4,
       {6, 6, 4, 4, 4, 4},
       20,
       161,
       5,
       5,
       {15, 30, 60, 100, 161}},
      {16000,
       2,
       1,
       160,
       320,
       160,
       6400,
       40,
       {640, 1280, 1280, 960, 640, 0, 0},
       4,
       {8, 8, 6, 4, 0, 0},
       72,
       161,
       5,
       5,
       {15, 30, 60, 100, 161}},
      {48000,
       0,
       2,
       480,
       960,
       480,
       38400,
       80,
       {1920, 2880, 2880, 1920, 1920, 1920, 1920},
       4,
       {6, 6, 4, 4, 4, 4},
       20,
       481,
       8,
       8,
       {15, 30, 60, 100, 160, 240, 320, 481}},
      {48000,
       2,
       3,
       480,
       960,
       480,
       57600,
       120,
       {1920, 3840, 3840, 2880, 1920, 0, 0},
       4,
       {8, 8, 6, 4, 0, 0},
       72,
       320,
       7,
       8,
       {15, 30, 60, 100, 160, 240, 320, 481}},
      // Level -1 uses the low table; delay modes 0 and 5 give 800 ms.
      {48000,
       -1,
       0,
       480,
       960,
       480,
       38400,
       80,
       {1920, 2880, 2880, 1920, 1920, 1920, 1920},
       4,
       {6, 6, 4, 4, 4, 4},
       72,
       481,
       8,
       8,
       {15, 30, 60, 100, 160, 240, 320, 481}},
      {48000,
       4,
       5,
       480,
       960,
       480,
       38400,
       80,
       {1920, 3840, 3840, 2880, 1920, 0, 0},
       4,
       {8, 8, 6, 4, 0, 0},
       72,
       320,
       7,
       8,
       {15, 30, 60, 100, 160, 240, 320, 481}},
  };
  for (const ConfigLayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " level " << c.aec_level
                                    << " delay mode " << c.delay_mode);
    VexoAecConfig cfg;
    ASSERT_EQ(0, VexoAecBuildConfig(
                     ConfigSettings(c.rate, 1, c.aec_level, 1, 2, c.delay_mode),
                     10, &cfg));
    EXPECT_EQ(c.rate, cfg.sample_rate_hz);
    EXPECT_EQ(c.frame, cfg.frame_length);
    EXPECT_EQ(c.fft, cfg.fft_size);
    EXPECT_EQ(c.hop, cfg.hop_length);
    EXPECT_EQ(1, cfg.initial_delay);
    EXPECT_EQ(c.max_delay_samples, cfg.max_delay_samples);
    for (int i = 0; i < VexoAecConfig::kWindowCount; ++i)
      EXPECT_EQ(c.windows[i], cfg.window_lengths[i]) << "window " << i;

    EXPECT_EQ(c.rate, cfg.delay.sample_rate_hz);
    EXPECT_EQ(c.hop, cfg.delay.hop_length);
    EXPECT_EQ(0, cfg.delay.initial_delay_blocks);
    EXPECT_EQ(c.max_lag_blocks, cfg.delay.max_lag_blocks);
    EXPECT_EQ(320, cfg.delay.analysis_size);
    EXPECT_EQ(2, cfg.delay.first_bin);
    EXPECT_EQ(c.end_bin, cfg.delay.end_bin);
    EXPECT_EQ(4, cfg.delay.vote_threshold);
    EXPECT_EQ(1, cfg.delay.lag_offset);
    EXPECT_EQ(1, cfg.delay.hysteresis);
    EXPECT_EQ(1, cfg.delay.decimation);

    EXPECT_EQ(c.fft, cfg.filter.fft_size);
    EXPECT_EQ(c.hop, cfg.filter.hop_length);
    EXPECT_EQ(c.short_taps, cfg.filter.short_taps);
    for (int g = 0; g < VexoAecFilterParams::kGroups; ++g)
      EXPECT_EQ(c.group_taps[g], cfg.filter.group_taps[g]) << "group " << g;

    EXPECT_EQ(c.fft, cfg.suppressor.fft_size);
    EXPECT_EQ(4, cfg.suppressor.render_history_blocks);
    EXPECT_EQ(c.active_bins, cfg.suppressor.active_bins);
    EXPECT_EQ(c.active_bands, cfg.suppressor.active_bands);
    EXPECT_EQ(0, cfg.suppressor.reserved);
    EXPECT_EQ(c.band_count, cfg.suppressor.band_count);
    for (int b = 0; b < VexoAecSuppressorParams::kMaxBands; ++b) {
      const bool used = b < c.band_count;
      EXPECT_EQ(used ? c.edges[b] : 0, cfg.suppressor.band_edges[b]) << b;
      EXPECT_EQ(used ? 1.0f : 0.0f, cfg.suppressor.band_exponents[b]) << b;
    }

    EXPECT_EQ(c.fft, cfg.comfort_noise.fft_size);
    EXPECT_EQ(160, cfg.comfort_noise.band_count);
    EXPECT_EQ(c.fft, cfg.ns.fft_size);
  }
}

TEST(VexoAecConfigTest, NoiseStageTablesFollowNsLevel) {
  struct Row {
    int ans_level;
    float range, mag, rise, jump, min_gain, unity;
  };
  const Row rows[] = {
      {1, 8.0f, 0.7f, 0.01f, 0.01f, 0.6f, 4.0f},
      {2, 10.0f, 0.7f, 0.02f, 0.03f, 0.5f, 4.0f},
      {3, 12.0f, 0.8f, 0.02f, 0.1f, 0.2f, 6.0f},
      // Level 0 still fills the tables of ns_level 1.
      {0, 8.0f, 0.7f, 0.01f, 0.01f, 0.6f, 4.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ans_level);
    VexoAecConfig cfg;
    ASSERT_EQ(0, VexoAecBuildConfig(ConfigSettings(16000, 1, 2, 1, r.ans_level),
                                    10, &cfg));
    const VexoAecNsParams& ns = cfg.ns;
    EXPECT_EQ(25, ns.warmup_blocks);
    EXPECT_EQ(4, ns.short_history);
    EXPECT_EQ(32, ns.long_history);
    EXPECT_EQ(4, ns.check_first_bin);
    EXPECT_EQ(56, ns.check_end_bin);
    EXPECT_EQ(r.range, ns.range_threshold);
    EXPECT_EQ(0.6f, ns.freq_center_weight);
    EXPECT_EQ(r.mag, ns.mag_smoothing);
    EXPECT_EQ(0.92f, ns.noise_smoothing);
    EXPECT_EQ(r.rise, ns.noise_rise);
    EXPECT_EQ(r.jump, ns.noise_jump);
    EXPECT_EQ(2.0f, ns.reserved_ratio);
    EXPECT_EQ(r.min_gain, ns.min_gain);
    EXPECT_EQ(r.unity, ns.unity_snr);
    EXPECT_EQ(2.0f, ns.floor_snr);
  }
}

TEST(VexoAecConfigTest, SuppressorTablesFollowProfile) {
  struct Row {
    int aec_level;
    int countdown, hold, tracking;
    float path_gain, floor, ceiling;
  };
  const Row rows[] = {
      {-1, 1, 1, 0, 0.1f, 0.0f, 0.5f},   {0, 1, 1, 0, 0.1f, 0.0f, 0.5f},
      {1, 1, 1, 0, 0.1f, 0.0f, 0.5f},    {2, 32, 8, 0, 0.2f, 0.2f, 0.9f},
      {3, 64, 16, 1, 0.2f, 0.2f, 0.98f}, {4, 64, 16, 1, 0.2f, 0.2f, 0.98f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.aec_level);
    VexoAecConfig cfg;
    ASSERT_EQ(0, VexoAecBuildConfig(ConfigSettings(48000, 1, r.aec_level, 1, 3),
                                    10, &cfg));
    const VexoAecSuppressorParams& s = cfg.suppressor;
    EXPECT_EQ(r.countdown, s.mute_countdown);
    EXPECT_EQ(r.hold, s.mute_hold);
    EXPECT_EQ(r.tracking, s.ratio_tracking);
    EXPECT_EQ(r.path_gain, s.initial_path_gain);
    EXPECT_EQ(r.path_gain, s.ratio_reference);
    EXPECT_EQ(r.floor, s.band_floor);
    EXPECT_EQ(r.ceiling, s.band_ceiling);
  }
}

TEST(VexoAecConfigTest, CopiesChannelsAndReservedFields) {
  VexoAecConfig cfg;
  ASSERT_EQ(0, VexoAecBuildConfig(ConfigSettings(48000, 1, 2, 1, 3, 2, 2, 1),
                                  10, &cfg));
  EXPECT_EQ(2, cfg.capture_channels);
  EXPECT_EQ(1, cfg.render_channels);
  EXPECT_EQ(2, cfg.output_channels);
  EXPECT_EQ(1, cfg.two_mic_select);
  EXPECT_EQ(0, cfg.reserved_10);
  EXPECT_EQ(1, cfg.reserved_12);
  EXPECT_EQ(2, cfg.reserved_13);
}

TEST(VexoAecConfigTest, RefusedRatesWriteOnlyRateAndChannels) {
  for (int rate : {32000, 44100, 8000, 0, -16000}) {
    SCOPED_TRACE(rate);
    VexoAecConfig before;
    ASSERT_EQ(
        0, VexoAecBuildConfig(ConfigSettings(16000, 1, 2, 1, 3), 10, &before));
    VexoAecConfig cfg = before;
    EXPECT_EQ(1, VexoAecBuildConfig(ConfigSettings(rate, 1, 4, 1, 1, 3, 2), 10,
                                    &cfg));
    EXPECT_EQ(rate, cfg.sample_rate_hz);
    EXPECT_EQ(2, cfg.capture_channels);
    EXPECT_EQ(1, cfg.render_channels);
    EXPECT_EQ(2, cfg.output_channels);
    // Everything else is as it was.
    VexoAecConfig expected = before;
    expected.sample_rate_hz = rate;
    expected.capture_channels = 2;
    expected.output_channels = 2;
    EXPECT_EQ(0, memcmp(&expected, &cfg, sizeof(cfg)));
  }
}

TEST(VexoAecConfigTest, NullConfigIsRefused) {
  EXPECT_EQ(-1,
            VexoAecBuildConfig(ConfigSettings(16000, 1, 2, 1, 3), 10, nullptr));
}

}  // namespace
}  // namespace nbr
