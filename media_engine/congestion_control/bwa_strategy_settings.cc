#include "media_engine/congestion_control/bwa_strategy_settings.h"

#include <algorithm>
#include <limits>

#include "media_engine/congestion_control/congestion_control_config.h"

namespace nbr {
namespace bwa_strategy_settings {

template <typename T>
void TakePresent(const std::optional<T>& from, std::optional<T>* to) {
  if (from)
    *to = from;
}

// kbit/s to bit/s, held by an int32 (a value too large for it is capped).
std::optional<int32_t> KbpsToBps(const std::optional<int32_t>& kbps) {
  if (!kbps)
    return std::nullopt;
  const int64_t bps = static_cast<int64_t>(*kbps) * 1000;
  return static_cast<int32_t>(
      std::clamp<int64_t>(bps, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()));
}

}  // namespace bwa_strategy_settings

void MergeBwaStrategySettings(const BwaStrategySettings& other,
                              BwaStrategySettings* settings) {
  using bwa_strategy_settings::TakePresent;
  BwaStrategySettings& s = *settings;
  TakePresent(other.loss_table, &s.loss_table);
  TakePresent(other.low_loss, &s.low_loss);
  TakePresent(other.loss_table_veto, &s.loss_table_veto);
  TakePresent(other.rtt_threshold_ms, &s.rtt_threshold_ms);
  TakePresent(other.indicator_offset, &s.indicator_offset);
  TakePresent(other.indicator_step, &s.indicator_step);
  TakePresent(other.statistics_hold_ms, &s.statistics_hold_ms);
  TakePresent(other.capacity_blend, &s.capacity_blend);
  TakePresent(other.loss_blend, &s.loss_blend);
  TakePresent(other.remote_loss, &s.remote_loss);
  TakePresent(other.video_floor_kbps, &s.video_floor_kbps);
  TakePresent(other.video_cap_kbps, &s.video_cap_kbps);
  TakePresent(other.high_loss_cap, &s.high_loss_cap);
  TakePresent(other.high_loss_cap_kbps, &s.high_loss_cap_kbps);
  TakePresent(other.video_fec_cap, &s.video_fec_cap);
  TakePresent(other.audio_fec_cap, &s.audio_fec_cap);
  TakePresent(other.screen_fec_cap, &s.screen_fec_cap);
  TakePresent(other.layer_split, &s.layer_split);
  TakePresent(other.layer_high_threshold, &s.layer_high_threshold);
  TakePresent(other.layer_low_threshold, &s.layer_low_threshold);
  TakePresent(other.layer_budget, &s.layer_budget);
}

void FillBwaStrategySettings(const BwaStrategySettings& s,
                             CongestionControlConfig* config,
                             StreamOptions* options) {
  using bwa_strategy_settings::KbpsToBps;
  config->bwa_loss_table = s.loss_table;
  config->bwa_low_loss = s.low_loss;
  config->bwa_loss_table_veto = s.loss_table_veto;
  config->bwa_rtt_threshold_ms = s.rtt_threshold_ms;
  config->bwa_indicator_offset = s.indicator_offset;
  config->bwa_indicator_step = s.indicator_step;
  config->bwa_statistics_hold_ms = s.statistics_hold_ms;
  config->bwa_capacity_blend = s.capacity_blend;
  config->bwa_loss_blend = s.loss_blend;
  config->bwa_remote_loss = s.remote_loss;
  config->bwa_video_floor = KbpsToBps(s.video_floor_kbps);
  config->bwa_video_cap = KbpsToBps(s.video_cap_kbps);
  config->bwa_high_loss_cap = s.high_loss_cap;
  config->bwa_high_loss_cap_bps = KbpsToBps(s.high_loss_cap_kbps);
  options->bwa_video_fec_cap = s.video_fec_cap;
  options->bwa_audio_fec_cap = s.audio_fec_cap;
  options->bwa_screen_fec_cap = s.screen_fec_cap;
  options->bwa_layer_split = s.layer_split;
  options->bwa_layer_high_threshold = s.layer_high_threshold;
  options->bwa_layer_low_threshold = s.layer_low_threshold;
  options->bwa_layer_budget = s.layer_budget;
}

}  // namespace nbr
