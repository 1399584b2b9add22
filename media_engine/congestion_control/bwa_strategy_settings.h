// The allocation strategies' configurable settings as the engine
// configuration carries them (keys of the "desired_bwa" section), kept in
// the engine's global configuration and copied into the send-side
// controller's configuration records, from which MakeBwaStrategyParams
// builds the strategy parameters. An absent value keeps the parameter's
// default.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_BWA_STRATEGY_SETTINGS_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_BWA_STRATEGY_SETTINGS_H_

#include <cstdint>
#include <optional>

namespace nbr {

struct CongestionControlConfig;
struct StreamOptions;

// Field names are the configuration keys without their "bwa_" prefix.
struct BwaStrategySettings {
  std::optional<bool> loss_table;
  std::optional<bool> low_loss;
  std::optional<bool> loss_table_veto;
  std::optional<int32_t> rtt_threshold_ms;
  std::optional<int32_t> indicator_offset;
  std::optional<int32_t> indicator_step;
  std::optional<int32_t> statistics_hold_ms;
  std::optional<bool> capacity_blend;
  std::optional<bool> loss_blend;
  std::optional<bool> remote_loss;
  // kbit/s.
  std::optional<int32_t> video_floor_kbps;
  std::optional<int32_t> video_cap_kbps;
  std::optional<bool> high_loss_cap;
  // kbit/s.
  std::optional<int32_t> high_loss_cap_kbps;
  // FEC caps in multiples of the media rate (the strategy scales them by
  // 255).
  std::optional<uint16_t> video_fec_cap;
  std::optional<uint16_t> audio_fec_cap;
  std::optional<uint16_t> screen_fec_cap;
  std::optional<bool> layer_split;
  std::optional<uint16_t> layer_high_threshold;
  std::optional<uint16_t> layer_low_threshold;
  std::optional<uint16_t> layer_budget;
};

// Takes every value `other` holds into `settings`; values `other` lacks
// stay as they were.
void MergeBwaStrategySettings(const BwaStrategySettings& other,
                              BwaStrategySettings* settings);

// Writes the settings into the controller's records: each bwa_* field
// becomes the setting's value, absent included (so a setting removed from
// the configuration returns to its default); kbit/s values become bps.
void FillBwaStrategySettings(const BwaStrategySettings& settings,
                             CongestionControlConfig* config,
                             StreamOptions* options);

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_BWA_STRATEGY_SETTINGS_H_
