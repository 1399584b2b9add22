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
  std::optional<bool> enable_air_play_up_policy;
  std::optional<int32_t> retran_mode_in_air_play;
  // Retransmission history: maximum resends, round-trip limit (ms) and
  // factor, minimum retention (ms), no resend after acknowledgement,
  // late-frame margin (ms) and frame-id offset.
  std::optional<uint16_t> resend_max_times;
  std::optional<uint16_t> disable_rtx_rtt;
  std::optional<float> rtx_rtt_factor;
  std::optional<uint16_t> share_packet_duration_ms;
  std::optional<bool> filter_repeat_resend;
  std::optional<int32_t> dtx_nack_max_delay_ms;
  std::optional<int32_t> remove_hist_before_ack_frame_n;
  // Allocation strategy settings; an absent value keeps the strategy
  // parameter's default.
  std::optional<bool> bwa_loss_table;
  std::optional<bool> bwa_low_loss;
  std::optional<bool> bwa_loss_table_veto;
  std::optional<int32_t> bwa_rtt_threshold_ms;
  std::optional<int32_t> bwa_indicator_offset;
  std::optional<int32_t> bwa_indicator_step;
  std::optional<int32_t> bwa_statistics_hold_ms;
  std::optional<bool> bwa_capacity_blend;
  std::optional<bool> bwa_loss_blend;
  std::optional<bool> bwa_remote_loss;
  // bps.
  std::optional<int32_t> bwa_video_floor;
  std::optional<int32_t> bwa_video_cap;
  std::optional<bool> bwa_high_loss_cap;
  std::optional<int32_t> bwa_high_loss_cap_bps;
  // History frame control and frame statistics of the sending path.
  uint8_t allow_history_frame_control = 0;
  uint8_t allow_history_forward_send = 0;
  uint8_t pacerfree_forwardrtx = 0;
  int32_t forwardrtx_limit_period_ms = 2147483647;
  int32_t notallowsend_min_unacked_packets = 10;
  int32_t frame_unactive_ms = 5000;
  uint8_t frame_statistic_enable = 0;
  // Keeps 20 s of send-time history instead of 10 s.
  bool long_history = false;
  // Rate updates of the send-side controller: a floor (bps) for the target
  // and pacing rates while a route flag is set, the audio-only send state
  // tracking and its band thresholds (kbit/s; state 0 and state 1), and
  // whether the pipelines' resilience status replaces their encoder rate.
  std::optional<int32_t> rate_floor_bps;
  bool audio_only_tracking = false;
  std::optional<int32_t> audio_only_middle_kbps_state0;
  std::optional<int32_t> audio_only_low_kbps_state0;
  std::optional<int32_t> audio_only_low_kbps_state1;
  std::optional<int32_t> audio_only_middle_kbps_state1;
  std::optional<bool> audio_only_middle_gives_state3;
  std::optional<int32_t> audio_only_high_kbps_state1;
  std::optional<int32_t> audio_only_high_kbps_state0;
  std::optional<bool> use_resilience_status;
};

// Pacer switches of the send-side controller; an absent value takes the
// default named beside it.
struct PacerOptions {
  std::optional<bool> pacer_enable;        // true
  std::optional<uint16_t> pacer_delay;     // 2000 ms
  std::optional<float> pacer_times;        // 6.0
  std::optional<bool> pacer_unique_queue;  // true
  std::optional<bool> pacer_switch_mode;   // false
  std::optional<bool> pacer_enable_stream_pacing;
  std::optional<bool> pacer_enable_feedback_control_for_share;
  std::optional<bool> pacer_enable_feedback_control_for_video;
  std::optional<int32_t> pacer_buildup_underuse_ms;
  std::optional<int32_t> pacer_clear_buildup_overuse_cnt;
  std::optional<bool> enable_different_drop_threshold;
  std::optional<int32_t> drop_threshold_delta_ms;
  std::optional<bool> use_oldest_queue_to_control_media;
};

// Per-stream switches; the network controller and the link-quality
// estimation read their part of it.
struct StreamOptions {
  // `active_prober` / `enable`.
  std::optional<bool> enable_active_prober;
  std::optional<bool> enable_audio_tcc;
  std::optional<bool> enable_rtppad_for_padding;
  std::optional<bool> enable_p2p_rtppad_for_padding;
  std::optional<bool> enable_fec_nack;
  std::optional<uint16_t> screen_history_buffer_size;
  std::optional<uint16_t> video_history_buffer_size;
  std::optional<uint16_t> audio_history_buffer_size;
  std::optional<bool> enable_erase_packet_after_ack;
  // Retransmission limit (default 50) and resend copy counts (default 1).
  std::optional<uint16_t> retransmit_limit;
  std::optional<uint16_t> video_resend_copies;
  std::optional<uint16_t> audio_resend_copies;
  // Per-stream FEC and layer shaping of the adaptive allocation strategy
  // (FEC caps in units of 1/255).
  std::optional<uint16_t> bwa_video_fec_cap;
  std::optional<uint16_t> bwa_audio_fec_cap;
  std::optional<uint16_t> bwa_screen_fec_cap;
  std::optional<bool> bwa_layer_split;
  std::optional<uint16_t> bwa_layer_high_threshold;
  std::optional<uint16_t> bwa_layer_low_threshold;
  std::optional<uint16_t> bwa_layer_budget;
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
