#include "media_engine/congestion_control/bwa_strategy_settings.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "media_engine/congestion_control/congestion_control_config.h"

namespace nbr {
namespace {

// Filling writes every field, absent included: a setting that left the
// configuration no longer overrides the default on the next fill.
TEST(BwaStrategySettingsTest, FillOverwritesEarlierValues) {
  CongestionControlConfig cc;
  StreamOptions so;
  cc.bwa_loss_table = true;
  cc.bwa_video_cap = 500000;
  so.bwa_layer_budget = 300;
  BwaStrategySettings settings;
  settings.low_loss = true;
  settings.audio_fec_cap = 2;
  FillBwaStrategySettings(settings, &cc, &so);
  EXPECT_FALSE(cc.bwa_loss_table);
  EXPECT_FALSE(cc.bwa_video_cap);
  EXPECT_FALSE(so.bwa_layer_budget);
  EXPECT_EQ(std::optional<bool>(true), cc.bwa_low_loss);
  EXPECT_EQ(std::optional<uint16_t>(2), so.bwa_audio_fec_cap);
}

TEST(BwaStrategySettingsTest, KilobitsBecomeBitsAndStayInRange) {
  struct Case {
    int32_t kbps;
    int32_t bps;
  };
  for (const Case& c :
       {Case{0, 0}, Case{150, 150000}, Case{2147483, 2147483000},
        Case{2147484, std::numeric_limits<int32_t>::max()},
        Case{-2147484, std::numeric_limits<int32_t>::min()}}) {
    BwaStrategySettings settings;
    settings.video_floor_kbps = c.kbps;
    settings.video_cap_kbps = c.kbps;
    settings.high_loss_cap_kbps = c.kbps;
    CongestionControlConfig cc;
    StreamOptions so;
    FillBwaStrategySettings(settings, &cc, &so);
    EXPECT_EQ(std::optional<int32_t>(c.bps), cc.bwa_video_floor) << c.kbps;
    EXPECT_EQ(std::optional<int32_t>(c.bps), cc.bwa_video_cap) << c.kbps;
    EXPECT_EQ(std::optional<int32_t>(c.bps), cc.bwa_high_loss_cap_bps)
        << c.kbps;
  }
}

TEST(BwaStrategySettingsTest, MergeTakesOnlyPresentValues) {
  BwaStrategySettings settings;
  settings.loss_table = true;
  settings.rtt_threshold_ms = 300;
  BwaStrategySettings later;
  later.loss_table = false;
  later.layer_high_threshold = 90;
  MergeBwaStrategySettings(later, &settings);
  EXPECT_EQ(std::optional<bool>(false), settings.loss_table);
  EXPECT_EQ(std::optional<int32_t>(300), settings.rtt_threshold_ms);
  EXPECT_EQ(std::optional<uint16_t>(90), settings.layer_high_threshold);
  EXPECT_FALSE(settings.low_loss);
}

}  // namespace
}  // namespace nbr
