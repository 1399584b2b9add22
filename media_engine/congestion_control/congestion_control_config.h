// Configuration records the send-side controller builds from the node's
// global configuration and hands to the feedback adapter, the network
// controller and its estimators. Plain values; an absent optional takes the
// default of the part that reads it.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_CONGESTION_CONTROL_CONFIG_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_CONGESTION_CONTROL_CONFIG_H_

#include <cstdint>
#include <optional>

#include "media_engine/congestion_control/cc_types.h"

namespace nbr {

// The node's congestion-control configuration. Rates are bits per second
// (the node converts the kbit/s keys), loss values fractions.
struct CongestionControlConfig {
  CcTime at_time = kCcPlusInfinity;
  // `lossbwe` / `enable`: when off the delay-based estimate replaces the
  // loss-based value instead of capping it.
  std::optional<bool> enable_lossbwe;
  std::optional<float> low_loss;
  std::optional<float> high_loss;
  // `tccbwe` / `enable`.
  std::optional<bool> enable_delaybwe;
  // kbit/s.
  std::optional<int32_t> aimd_max_bitrate;
  std::optional<uint16_t> overuse_thresh_low;
  std::optional<uint16_t> overuse_thresh_high;
  std::optional<uint16_t> overuse_thresh_time;
  // Lower bound of the stored delay-based estimate, bps.
  std::optional<int32_t> tcc_min_bwe;
  // Start bitrate of the network controller, bps.
  std::optional<int32_t> tcc_start_bwe_kbps;
  // `netest` / `enable`.
  std::optional<bool> enable_netest;
  std::optional<bool> enable_losskeep;
  std::optional<float> loss_std_small;
  std::optional<float> loss_std_big;
  std::optional<int32_t> sendside_bwe_min;
  std::optional<int32_t> enable_bwa;
  std::optional<bool> use_video_probe;
  std::optional<int32_t> first_probe_time_out_ms;
  std::optional<float> bw_adjust_ratio;
  std::optional<bool> enable_jitter_adjust;
  std::optional<bool> use_gcc_if_higher;
  std::optional<bool> use_active_rtt;
  std::optional<bool> enable_loss_gain;
  std::optional<int32_t> base_cycle_time_ms;
  std::optional<float> pacing_gain_offset;
  std::optional<int32_t> gain_normal_length;
  std::optional<float> low_sendrate_filter_ratio;
  std::optional<float> high_sendrate_filter_ratio;
  std::optional<float> send_receive_sharp_down_ratio;
  std::optional<float> sharp_down_count_ratio;
  std::optional<uint16_t> num_to_enter_sharp_down;
  std::optional<uint16_t> sharp_down_probertt_length;
  std::optional<int32_t> sharp_down_probertt_mode;
  std::optional<int32_t> min_rtt_expire_time_ms;
  std::optional<int32_t> num_to_overuse_state;
  std::optional<int32_t> num_to_heavy_compete_state;
  std::optional<bool> enable_new_active_probe;
  std::optional<bool> enable_check_max_limit;
  std::optional<int32_t> ploss_for_loss_gain_thresh;
  std::optional<int32_t> rtt_history_thresh_ms;
  std::optional<float> disorder_jitter_weight;
  std::optional<float> check_max_decline_factor;
  // Keeps 20 s of send-time history instead of 10 s.
  bool long_history = false;
};

// Per-stream switches; the network controller and the link-quality
// estimation read their part of it.
struct StreamOptions {
  // `active_prober` / `enable`.
  std::optional<bool> enable_active_prober;
  std::optional<bool> enable_audio_tcc;
};

// Target-rate constraints, bits per second.
struct RateConstraints {
  CcTime at_time = kCcPlusInfinity;
  std::optional<int64_t> min_rate;
  std::optional<int64_t> start_rate;
  std::optional<int64_t> max_rate;
  int32_t value_a = 0;
  int32_t value_b = 0;
  uint16_t value_c = 0;
};

// What the network controller and the network detector are built from.
struct NetworkControllerConfig {
  RateConstraints constraints;
  std::optional<double> pacing_factor;
  CongestionControlConfig cc_config;
  StreamOptions stream_options;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_CONGESTION_CONTROL_CONFIG_H_
