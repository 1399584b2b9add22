/*
 * The two settings blocks of a media engine's global context that are built
 * with compiled-in defaults: NBRGlobalConfig (network-side tuning values,
 * named after the configuration keys that set them) and NBRVideoSettings.
 * There is one of each per media engine; every pipeline of that engine sees
 * the same block. The configuration apply step writes the blocks under
 * lock(); nodes copy the values they need under the same lock when they are
 * made ready and when they handle the configuration-update message.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_GLOBAL_CONFIG_H_
#define MEDIA_ENGINE_CONTEXT_NBR_GLOBAL_CONFIG_H_

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "media_engine/audio_jitter_buffer/audio_jitter_buffer_config.h"
#include "media_engine/config/vexortc_engine_configure_tables.h"
#include "media_engine/congestion_control/bwa_strategy_settings.h"
#include "media_engine/context/nbr_codec_selection_settings.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"

namespace nbr {

// Jitter parameters of the low-delay mode (groups "low_delay" and
// "low_delay_jb_param").
struct NBRLowDelayJitterParams {
  float low_delay_jitter_up_alpha = 0.96f;
  float low_delay_noise_std_devs = 2.03f;
  float low_delay_adaptive_min_ms = 150.0f;
  float low_delay_adaptive_max_ms = 400.0f;
  float low_delay_max_peek_add_ms = 200.0f;
  int32_t low_jitter_update_interval_ms = 50;
  int32_t limit_extrapolate_localtime_ms = -1;
  int32_t max_jitter_by_frame_bps_var_ms = -1;
  int32_t stall_count_timeout_ms = 30000;
};

// Frame-delay estimator of the video or the screen-share jitter buffer.
struct NBRFrameDelayEstimatorParams {
  uint8_t enable_frame_delay_estimator = 0;
  int32_t delay_fusion_info = 0;
  int32_t target_delay_min_ms = 0;
  int32_t target_delay_max_ms = 1000;
  float max_value_decay_ratio = 0.9f;
  float use_max_value_ratio = 0.2f;
  float target_delay_smooth_ratio = 0.9f;
  int32_t window_max_ms = 10000;
  int32_t stall_threshold = 200;
  float delay_slope_threshold = 0.5f;
  float delay_noise_ratio = 1.0f;
};

// Flexible rendering of video or screen share.
struct NBRFlexibleRenderParams {
  uint8_t enable_flexible_render = 0;
  float accelerate_max_ratio = 1.5f;
  float decelerate_min_ratio = 0.5f;
  float accelerate_threshold = 1.0f;
  float decelerate_threshold = 0.8f;
  uint8_t enable_close_av_sync = 0;
};

// Bandwidth-allocation strategy of one media kind.
struct NBRStrategyGroup {
  uint8_t strategy_mode = 0;
  uint8_t enable_pacer_control = 0;
  uint8_t enable_qos_feedback_control = 0;
  uint8_t enable_min_bitrate_limit = 1;
  uint8_t enable_max_bitrate_limit = 1;
  float encode_payload_ratio = 1.0f;
  uint8_t enable_try_occupy_max_bitrate = 0;
  uint8_t reserved_1 = 1;
  uint8_t enable_spare_bw_improvement = 0;
  uint8_t reduant_ratio_limit = 1;
  int32_t peak_rate_window_size_ms = 300;
  uint8_t max_fec_times = 0;
  float max_rtx_budget_ratio = 5.0f;
  uint8_t enable_rtx_limit = 1;
  int32_t discount_fec_kbps = 0;
  std::optional<float> share_max_redundant_ratio;
  std::optional<float> video_max_redundant_ratio;
  float min_fec_ratio = 0.0f;
  uint8_t support_audio_forward_retransmit = 0;
  float threshold_once = 0.1f;
  float threshold_twice = 0.25f;
  float threshold_thrice = 0.55f;
  float threshold_fourth = 1.0f;
  int32_t allow_delay_max = 400;
  int32_t low_rtt = 100;
  int32_t high_rtt = 400;
  int32_t audio_retrans_max_kbps = 280;
  float update_factor = 0.04f;
  float loss_raise_update_factor = 0.04f;
  uint16_t max_resend_delay = 500;
  uint8_t max_resend_times = 10;
  float loss_increase = 0.05f;
  float recover_probability = 0.995f;
  uint8_t max_media_packet_nums = 10;
  std::optional<float> max_redundant_ratio;
};

struct NBRVideoSettings;

// What a configuration text carried for the keys of NBRGlobalConfig whose
// apply rule is more than "take the value when present".
struct NBRNetworkConfigKeys {
  std::optional<uint8_t> enable_lossbwe;
  std::optional<uint8_t> enable_delaybwe;
  std::optional<uint8_t> enable_congestion_report;
  std::optional<float> audio_video_passratio_thresh;
  std::optional<float> audio_only_passratio_thresh;
  std::optional<uint8_t> enable_netest;
  std::optional<uint8_t> enable_losskeep;
  std::optional<uint8_t> inbandwidth_enabled;
  std::optional<uint8_t> disable_nack_in_white_box_test;
  std::optional<uint8_t> enable_support_low_bandwidth;
  std::optional<uint16_t> tcc_min_bwe;
  std::optional<uint16_t> tcc_max_bwe;
  std::optional<uint8_t> enable_ltr;
  // Group "send_priority": "audio", "audio_retrans", "audio_fec", "video",
  // "video_retrans", "video_fec", "share", "share_retrans", "share_fec".
  std::map<std::string, int32_t> send_priority;
};

// The audio jitter buffer record with the engine's defaults: a longer delay
// history and the quick-respond histogram's engine values.
inline AudioJitterBufferConfig EngineJitterBufferDefaults() {
  AudioJitterBufferConfig config;
  config.quick_respond_up_alpha_default = 0.995f;
  config.qr_adaptive_max_packets_current_delay = 24;
  config.qr_adaptive_max_packets_current_iat = 32;
  config.max_history_ms = 2000;
  return config;
}

struct NBRGlobalConfig {
  // Decoder output switches ("dec_out_params").
  struct {
    // Decoded frames go to a raw video sink as I420.
    bool enable_i420_out = false;
  } dec_out_params;
  NBRGlobalConfig() { network_contexts.max_load_factor(1.0f); }

  // The apply step's rules for the keys above: defaults for absent keys,
  // the derived minimum and maximum bitrate, the send_priority merge and
  // enable_ltr. Call with lock() held for writing.
  void ApplyNetworkKeys(const NBRNetworkConfigKeys& keys,
                        const NBRVideoSettings& video);
  NBRGlobalConfig(const NBRGlobalConfig&) = delete;
  NBRGlobalConfig& operator=(const NBRGlobalConfig&) = delete;

  std::shared_mutex& lock() const { return lock_; }

  // RTCP report intervals and switches.
  uint16_t audio_report_interval_ms = 5000;
  uint16_t video_report_interval_ms = 1000;
  bool net_quality_report_enabled = true;
  bool idle_report_switch_a = false;
  bool idle_report_switch_b = false;
  bool xr_stream_bitrate_enabled = false;
  bool extended_key_frame_request = false;
  // Key-frame requests stamp only the stream they name.
  bool per_stream_key_frame = false;
  // Copied into each bound network context for its remote NTP estimator.
  bool ntp_use_filtered_offset = false;
  int32_t ntp_filter_interval_ms = 60000;

  uint8_t enable_network_configure_update = 1;
  uint8_t enable_lossbwe = 1;
  uint8_t low_loss = 2;
  uint8_t high_loss = 10;
  uint8_t enable_intergrate_tcc = 0;
  int32_t aimd_max_bitrate = 30000;
  uint8_t enable_delaybwe = 1;
  uint16_t overuse_thresh_low = 6;
  uint16_t overuse_thresh_high = 600;
  uint16_t overuse_thresh_time = 10;
  uint16_t tcc_min_bwe = 0;
  uint16_t tcc_start_bwe_kbps = 350;
  uint16_t p2p_tcc_min_bwe = 0;
  uint16_t min_bitrate_kbps = 200;    // Derived from tcc_min_bwe.
  uint16_t max_bitrate_kbps = 20000;  // Derived from tcc_max_bwe.
  uint16_t reserved_3 = 2000;
  uint16_t gcc_window_size = 120;
  double reserved_4 = 0.2;
  double reserved_5 = 1.0;
  uint16_t reserved_6 = 0;
  uint16_t reserved_7 = 80;
  double max_adapt_offset_ms = 0.0;
  uint8_t reserved_8 = 0;
  uint8_t enable_congestion_report = 1;
  float audio_video_passratio_thresh = 0.92f;
  float audio_only_passratio_thresh = 0.85f;
  std::optional<uint8_t> enable_p2p_ignore_bwe;
  std::optional<uint8_t> p2p_enable_pacer;
  std::optional<int32_t> p2p_max_retransmit_ratio;
  std::optional<int32_t> reserved_9;
  std::optional<int32_t> reserved_10;
  uint8_t enable_support_low_bandwidth = 0;
  uint8_t enable_gcc_prob_opt = 0;
  uint8_t enable_gcc_adaptive_padding = 0;
  uint8_t enable_gcc_adaptive_fast_detection = 0;
  uint8_t enable_gcc_adaptive_drain = 0;
  float gcc_overuse_threshold = 40.0f;
  uint16_t overuse_watch_max_num = 7;
  uint16_t max_probing_interval_second = 120;
  uint16_t max_low_passratio_threshold = 2;
  uint8_t enable_report_module_notification = 0;
  uint8_t enable_extreme_low_bandwidth_support = 0;
  int32_t report_control_video_low_threshold = 50;
  int32_t report_control_video_exlow_threshold = 30;
  int32_t report_control_audio_low_threshold = 50;
  int32_t report_control_audio_exlow_threshold = 20;
  uint8_t report_control_exlow_stop_report = 1;
  int32_t report_control_audio_exlow_recover_threshold = 50;
  int32_t report_control_video_exlow_recover_threshold = 100;
  int32_t tccfb_control_bandwidth_threshold = 50000;
  int32_t tccfb_control_interval_ms = 100;
  float tccfb_control_interval_factor = 5.0f;
  uint8_t enable_gcc_overuse_opt = 0;
  uint8_t enable_netest = 0;
  uint8_t enable_losskeep = 0;
  uint16_t loss_std_small = 150;
  uint16_t loss_std_big = 225;
  uint16_t loss_video_maxbr = 200;
  uint16_t target_video_maxbr = 0;
  uint16_t target_video_minbr = 0;
  uint16_t sendside_bwe_min = 0;
  int32_t enable_bwa = -1;
  uint8_t use_video_probe = 1;
  int32_t first_probe_time_out_ms = 0;
  float bw_increase_adjust_ratio = 1.08f;
  uint8_t enable_sendside_reset = 1;
  // Both set: a route change restarts the estimate at the maximum rate.
  uint8_t route_change_start_at_max_a = 0;
  uint8_t route_change_start_at_max_b = 0;
  // The audio send rates the send-side node reports (bps; 58000 each when
  // absent).
  std::optional<uint32_t> audio_send_rate_first;
  std::optional<uint32_t> audio_send_rate_second;
  int32_t reserved_11 = 450;
  int32_t reserved_12 = 250;
  // Traffic kind to send priority (0 audio ... 8 screen-share FEC).
  std::map<int32_t, int32_t> send_priority = {
      {0, 0}, {1, 1}, {2, 0}, {3, 2}, {4, 1}, {5, 2}, {6, 3}, {7, 1}, {8, 3}};
  uint8_t reserved_13 = 1;
  uint16_t resend_max_times = 12;
  uint16_t video_resend_opt_retries = 2;
  int64_t stop_nack_timer_ms = 0;
  uint8_t enable_advanced_nack = 0;
  uint16_t audio_resend_opt_retries = 2;
  int32_t dtx_nack_max_delay_ms = -1;
  uint16_t screen_history_buffer_size = 600;
  uint16_t video_history_buffer_size = 600;
  uint16_t audio_history_buffer_size = 600;
  uint8_t enable_erase_packet_after_ack = 0;
  uint8_t allow_history_frame_control = 0;
  uint8_t allow_history_forward_send = 0;
  uint8_t pacerfree_forwardrtx = 0;
  int32_t forwardrtx_limit_period_ms = 2147483647;
  int32_t notallowsend_min_unacked_packets = 10;
  int32_t frame_unactive_ms = 5000;
  struct {
    uint8_t enable = 0;
  } frame_statistic;
  int32_t low_bw_padding_threshold_kbps = 0;
  uint8_t disable_ceiling_bandwidth = 0;
  uint8_t enable_bandwidth_compete_optimize = 0;
  uint8_t enable_inherent_loss_check = 0;
  uint8_t enable_bandwidth_up_speed_improvement = 0;
  int32_t rollback_low_relative_delay_threshold = 50;
  int32_t delay_state_relative_delay_threshold = 150;
  int32_t rollback_medium_relative_delay_threshold = 150;
  float rollback_pass_ratio_threshold = 0.95f;
  int32_t rollback_delay_watch_base_length = 2;
  uint8_t disable_loss_rollback = 0;
  int32_t reserved_14 = 0;
  uint16_t split_len = 500;
  uint16_t split_loss = 100;
  uint16_t split_rtt = 500;
  uint16_t more_fec_rtt = 300;
  uint16_t more_fec_burst = 5;
  uint16_t more_fec_loss = 50;
  uint16_t max_fec_rtt = 500;
  uint16_t max_fec_num = 4;
  uint16_t video_matrix_max_num = 8;
  uint16_t video_fec_max_times = 0;
  uint16_t default_video_fec_num = 0;
  uint16_t default_audio_fec_num = 0;
  uint16_t default_key_fec_num = 1;
  uint8_t enable_fec_rate_min = 0;
  uint8_t fec_by_theory_enabled = 0;
  int32_t network_addtional_time_ms = 400;
  int32_t max_fec_resend_time = 3;
  uint8_t burst_loss_detect_enabled = 1;
  uint8_t enable_fecstrategy_mlos = 1;
  uint8_t enable_tcc_mlos = 1;
  uint8_t use_tcc_lossrate = 1;
  uint16_t padding_compensate_mode = 0;
  uint8_t enable_audio_tcc = 0;
  uint8_t use_uplink_tcc_lossrate = 0;
  uint8_t enable_active_prober = 0;
  float up_down_stats_ratio = 0.0f;
  uint8_t enable_soft_congested = 1;
  uint8_t enable_jitter_adjust = 0;
  uint8_t use_gcc_if_higher = 1;
  uint8_t use_active_rtt = 0;
  uint8_t enable_loss_gain = 0;
  int32_t base_cycle_time_ms = 90;
  float pacing_gain_offset = 0.25f;
  int32_t gain_normal_length = 6;
  float low_sendrate_filter_ratio = 0.9f;
  float high_sendrate_filter_ratio = 1.3f;
  float send_receive_sharp_down_ratio = 1.4f;
  float sharp_down_count_ratio = 0.5f;
  uint16_t num_to_enter_sharp_down = 2;
  uint16_t sharp_down_probertt_length = 15;
  int32_t sharp_down_probertt_mode = 3;
  int32_t min_rtt_expire_time_ms = 3000;
  int32_t num_to_overuse_state = 5;
  int32_t num_to_heavy_compete_state = 50;
  int32_t time_to_exist_loss_state = 1200;
  uint8_t enable_new_active_probe = 0;
  uint8_t enable_check_max_limit = 0;
  int32_t ploss_for_loss_gain_thresh = 15;
  int32_t rtt_history_thresh_ms = 15000;
  float disorder_jitter_weight = 1.0f;
  float check_max_decline_factor = 0.5f;
  uint8_t inbandwidth_enabled = 0;
  uint8_t enable_pacer = 1;
  uint16_t pacer_delay = 2000;
  float pacer_times = 4.5f;
  uint8_t pacer_unique_queue = 1;
  uint8_t pacer_enable_stream_pacing = 0;
  uint8_t pacer_enable_feedback_control_for_share = 0;
  uint8_t pacer_enable_feedback_control_for_video = 0;
  int32_t pacer_buildup_underuse_ms = 0;
  int32_t pacer_clear_buildup_overuse_cnt = 0;
  uint8_t enable_different_drop_threshold = 0;
  uint8_t use_oldest_queue_to_control_media = 1;
  int32_t drop_threshold_delta_ms = 400;
  uint8_t pacer_switch_mode = 0;
  uint8_t enable_rtppad_for_padding = 0;
  uint8_t enable_p2p_rtppad_for_padding = 0;
  uint16_t share_packet_duration_ms = 3000;
  uint16_t share_max_video_fec_times = 0;
  uint8_t enable_content_type = 0;
  // Header extensions the packetizer writes when on: the frame descriptor
  // ("NimbraFrameDescriptor": "enable", "with_sequence_number"), frame
  // marking ("FrameMarkingExtension": "enable") and, in channel profile 3,
  // the playout delay.
  uint8_t nimbra_frame_descriptor_enable = 0;
  uint8_t nimbra_frame_descriptor_with_sequence_number = 0;
  uint8_t frame_marking_extension_enable = 0;
  uint8_t playout_delay_enable = 0;
  uint16_t disable_rtx_rtt = 1000;
  float rtx_rtt_factor = 0.8f;
  uint16_t rtx_first_rtt = 50;
  uint16_t rtx_first_prot_times = 2;
  uint16_t min_target_delay = 0;
  uint16_t min_smooth_rloss_delay_ms = 0;
  uint8_t enable_direct_jb = 1;
  uint8_t use_net_adaptive_buffer = 0;
  int32_t bad_lossrate_thresh = 5;
  int32_t good_lossrate_thresh = 0;
  int32_t good_network_count_thresh = 120;
  int32_t bad_network_min_target_delay = 500;
  int32_t good_network_min_target_delay = 100;
  uint8_t use_role_adaptive_buffer = 0;
  int32_t audience_min_target_delay = 300;
  int32_t min_sync_delta_ms = 30;
  int32_t max_sync_delta_delay_ms = 10000;
  int32_t min_screen_sync_delta_ms = 30;
  int32_t max_screen_sync_delta_delay_ms = 10000;
  uint8_t enable_smooth_sync = 0;
  float flv_sync_ratio = 0.0f;
  uint8_t enable_sync_monitor = 0;
  uint8_t enable_sr_sync_monitor = 0;
  int32_t packet_buffer_max_size = 2048;
  uint8_t jb_ts_check_enabled = 0;
  uint8_t delay_audio_base_on_video = 1;
  int32_t adaptive_buffer_audience_min_delay = 0;
  uint8_t reinit_min_delay_when_error = 0;
  int32_t adaptive_buffer_when_muted_ms = -1;
  int32_t transport_thread_priority = -100;
  uint16_t max_audio_fec_times = 0;
  // Audio DTX packets close the pending FEC group at once.
  uint8_t enable_dtx_fec_mode = 0;
  // Video frames of priority 2 or more get key-frame FEC protection.
  uint8_t enable_stronger_video_fec = 0;
  uint16_t audio_matrix_num = 5;
  uint8_t enable_smooth_render = 0;
  uint8_t enable_video_del_nack_list_on_dec = 0;
  uint8_t enable_update_jitter_no_dec_frame = 0;
  int32_t jb_history_max_ms = 0;
  uint8_t enable_low_delay_jitter_mode = 0;
  uint8_t share_disable_low_delay_jitter_mode = 0;
  NBRLowDelayJitterParams low_delay;
  NBRLowDelayJitterParams low_delay_jb_param;
  uint8_t enable_ltr = 0;
  float pli_multi_factor = 2.0f;
  float jb_request_ltr_multi_factor = 2.0f;
  float jb_request_min_ltr_multi_factor = 1.5f;
  int32_t jb_request_max_threshold_ms = 500;
  int32_t remove_hist_before_ack_frame_n = 0;
  uint8_t quick_av_sync_mode = 0;
  int32_t quick_av_sync_interval = 500;
  int32_t quick_av_sync_filter_num = 10;
  int32_t quick_av_sync_big_diff_ms = 250;
  uint8_t filter_repeat_resend = 0;
  uint16_t stall_threshold = 500;
  uint16_t max_smooth_delay = 1000;
  float smooth_ratio = 0.5f;
  uint16_t smooth_threshold = 0;
  uint16_t smooth_win_size = 10000;
  uint8_t enable_delayed_frames_render = 0;
  uint8_t enable_change_frames_interval = 0;
  uint8_t enable_skip_frames = 0;
  uint8_t enable_drop_frames = 1;
  int32_t skip_frame_min_delay = 300;
  float min_frame_interval_factor = 0.5f;
  uint16_t delayed_frame_render_interval = 0;
  uint16_t max_allowed_frame_delay = 5;
  uint16_t bypass_decode_wait_ms = 10;
  int32_t max_wait_for_pframe_ms = 1000;
  int32_t max_wait_for_iframe_ms = 200;
  int32_t share_max_wait_for_pframe_ms = 2000;
  int32_t share_max_wait_for_iframe_ms = 2000;
  int32_t p2p_share_max_wait_for_pframe_ms = 2000;
  int32_t p2p_share_max_wait_for_iframe_ms = 2000;
  uint8_t enable_waiting_continuous_pframes = 0;
  uint8_t is_allow_pacer_oversend = 0;
  int32_t p2p_pacer_over_send_rtt_threshold = 50;
  float p2p_pacer_over_send_loss_threshold = 0.05f;
  int32_t p2p_pacer_over_send_min_interval_sec = 10;
  int32_t p2p_pacer_over_send_max_interval_sec = 120;
  int32_t p2p_pacer_over_send_rtt_continous_threshold = 0;
  uint8_t enable_shallow_buffer = 0;
  int32_t random_loss_detect_interval = 2000;
  int32_t shallow_buffer_detect_interval = 1000;
  uint8_t enable_filter_big_gap = 0;
  uint8_t enable_air_play_up_policy = 0;
  uint8_t enable_logging_into_file = 0;
  uint8_t enable_fec_nack = 0;
  int32_t min_pli_handle_time_ms = 300;
  int32_t share_pli_handle_time_ms = 2000;
  int32_t min_pli_send_time_ms = 200;
  int32_t pli_schedule_time_ms = -1;
  int32_t min_pli_extend_handle_bitrate = 125000;
  uint8_t enable_one_pli = 0;
  uint8_t enable_sp_pli = 0;
  uint8_t disable_nack_in_white_box_test = 0;
  uint16_t audio_report_time_gap = 5000;
  uint16_t video_report_time_gap = 1000;
  int32_t video_nack_request_max_times = 15;
  int32_t video_nack_interval_min_ms = 0;
  int32_t video_nack_max_age = 2000;
  int32_t video_nack_max_num = 1000;
  int32_t max_reordering_seq_num = 200;
  uint8_t store_packet_enabled = 0;
  uint8_t packet_trigger_enabled = 0;
  // Of the bandwidth estimation group.
  uint8_t enable_net_quality_report = 1;
  struct {
    uint8_t enable_net_quality_report = 1;
  } net_quality_report;
  uint8_t enable_bw_ratio_factor = 1;
  uint8_t enable_qoe_related = 0;
  uint8_t enable_cpu_usage = 1;
  uint8_t enable_audio_dtx = 0;
  uint8_t reserved_15 = 1;
  int32_t qos_rtt = 1000;
  int32_t qos_screen_rtt = 1600;
  float qos_loss = 0.6f;
  float qos_screen_loss = 0.4f;
  float qos_bw_ratio = 0.25f;
  float qoe_rloss = 0.1f;
  float qoe_screen_rloss = 0.08f;
  float qoe_video_stuck_ratio = 0.6f;
  float qoe_audio_stuck_ratio = 0.3f;
  float qoe_screen_stuck_ratio = 0.8f;
  int32_t qoe_e2edly = 1200;
  int32_t qoe_e2edly_sharevideo = 1800;
  float cpu_usage_threshold = 0.8f;
  int32_t bw_extreme_low_thresh = 100;
  int32_t bw_low_thresh = 300;
  int32_t bw_share_region = 50;
  int32_t bw_low_addtion = 200;
  int32_t bw_continuous_thresh = 4;
  uint8_t reserved_16 = 0;
  uint8_t enable_lowloss_adjust = 0;
  int32_t net_feedback_interval = 0;
  int32_t share_max_nack_age_limit_ms = 3000;
  int32_t retran_mode_in_air_play = 0;
  int32_t bwe_ignore_downlink_time = 10000;
  int64_t frame_buffer_accumulation_time_limit = 6000;
  uint8_t enable_desired_bwa = 0;
  uint8_t enable_rate_calibration = 0;
  uint8_t enable_distribute_extra_proportionally = 0;
  // The allocation strategies' settings of "desired_bwa"; absent values
  // keep the strategy defaults.
  BwaStrategySettings bwa_settings;
  NBRFrameDelayEstimatorParams video_frame_delay;
  NBRFrameDelayEstimatorParams screen_frame_delay;
  NBRFlexibleRenderParams video_flexible_render;
  NBRFlexibleRenderParams screen_flexible_render;
  uint8_t enable_skip_bframe = 0;
  uint8_t enable_frame_sequence_range = 0;
  int32_t screen_start_threshold = 3000;
  int32_t screen_stop_threshold = 500;
  int32_t video_start_threshold = 2000;
  int32_t video_stop_threshold = 500;
  int32_t video_stall_threshold = 500;
  int32_t remote_ntp_sync_duration = 60000;
  uint8_t use_stable_remote_ntp_offset = 0;
  uint8_t enable_xr_stream_bitrate_send = 0;

  // Groups of "desired_bwa".
  NBRStrategyGroup audio_strategy;
  NBRStrategyGroup video_strategy;
  NBRStrategyGroup screen_strategy;

  // Per-pipeline network contexts, keyed by pipeline id.
  std::unordered_map<uint32_t, std::unique_ptr<NBRNetworkContext>>
      network_contexts;

  // Audio jitter buffer parameters. The node copies `audio_jitter_buffer`
  // into its own record at configuration and then applies the delay rules:
  // the general audio minimum delay, replaced by `jb_min_delay_ms` when that
  // is not negative and, for screen audio, by `jb_screen_audio_min_delay_ms`;
  // `audio_max_delay_ms` is the engine's maximum delay.
  // The engine's defaults, where they differ from the record's own.
  AudioJitterBufferConfig audio_jitter_buffer = EngineJitterBufferDefaults();
  int32_t audio_min_delay_ms = 0;
  int32_t audio_max_delay_ms = 1280;
  int32_t jb_min_delay_ms = 80;
  int32_t jb_screen_audio_min_delay_ms = 80;

 private:
  mutable std::shared_mutex lock_;
};

// Video codec ids of the codec-name conversion.
enum NBRVideoCodecId : uint8_t {
  kVideoCodecH264 = 0,
  kVideoCodecVexoVC1 = 1,
  kVideoCodecOther = 2,
  kVideoCodecVexoVC1Scc = 5,
  kVideoCodecVp8 = 8,
};

// "H264" 0, "vp8" 8, "VexoVC1" 1, "VexoVC1Scc" 5, any other name 2.
uint8_t VideoCodecIdFromName(const std::string& name);

// Per-layer overrides of the encoder list the pre-analysis node builds: an
// on-switch and factors for size, bitrate and frame rate (absent or
// negative factors count as 1).
struct NBRLayerOverride {
  std::optional<bool> on;
  std::optional<float> size_factor;
  std::optional<float> bitrate_factor;
  std::optional<float> fps_factor;
};

// The overrides of the first two layers; the first layer also has a frame
// rate multiplier (absent counts as -1) that asks for a gear change.
struct NBRLayerOverrideSet {
  NBRLayerOverride layers[2];
  std::optional<float> fps_multiplier;
};

struct NBRSimFallbackConfig;
struct DynamicCodecParams;
struct RcQualityModeEntry;

// What the bitrate analysis reads of the configuration. Absent sections
// are null; each reader applies its own defaults.
struct NBRBitrateAnalysisSettings {
  // "ondemand": "enable" and "default" (the default demand mask), and the
  // override of "enable".
  std::optional<bool> on_demand_enable;
  std::optional<bool> on_demand_enable_override;
  std::optional<int32_t> on_demand_default;
  // Waiting for the first demand report of a camera stream.
  bool demand_wait = false;
  bool demand_wait_only_without_default = false;
  int32_t demand_wait_timeout_ms = 0;
  // "simfallback".
  std::shared_ptr<const NBRSimFallbackConfig> simfallback;
  // The allocator: min-first fill, allocation mode, start-up phase (ms),
  // caps for screen and camera content, reorder by demand share.
  bool min_first = true;
  int32_t allocation_mode = 0;
  int64_t startup_time_ms = 0;
  bool caps_for_screen = false;
  bool caps_for_camera = false;
  bool reorder_by_share = false;
  float share_threshold = 0.5f;
  // Published targets change only beyond these percentages (2 and 5).
  std::optional<int32_t> hysteresis_lower_percent;
  std::optional<int32_t> hysteresis_upper_percent;
  // Unset bitrates are multiplied by these per channel profile (2.0).
  std::optional<float> profile_factor_live;
  std::optional<float> profile_factor_game;
  std::optional<float> profile_factor_cloud_game;
  // "auto_bitrate": pixels to (frame rate, bps) pairs.
  std::shared_ptr<
      const std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>>>
      auto_bitrate;
  // "video_send_dynamic_codec_params".
  std::shared_ptr<const DynamicCodecParams> dynamic_codec_params;
  // "video_rcqualitymode_config" "vexovc1".
  std::shared_ptr<const RcQualityModeEntry> rc_quality_mode_vexovc1;
};

struct NBRVideoSettings {
  NBRVideoSettings() { contexts.max_load_factor(1.0f); }
  NBRVideoSettings(const NBRVideoSettings&) = delete;
  NBRVideoSettings& operator=(const NBRVideoSettings&) = delete;

  // The video codecs the media engine announces (payload types,
  // profile-level-id, RTCP feedback, RTX, RED and kvfec codecs), built once
  // when it starts.
  std::vector<vexo::VideoCodec> supported_video_codecs;

  int32_t leading[4] = {2, 1, 1, 1};
  std::optional<uint8_t> p2p_enable_bitrate_adjuster;
  std::optional<uint8_t> p2p_enable_drop_duplicate;
  int32_t hw_encode_min_dimension = 360;
  int32_t encode_thread_priority = -100;
  std::optional<int32_t> slow_max_pixels;
  std::optional<int32_t> medium_max_pixels;
  std::optional<int32_t> fast_max_pixels;
  uint8_t enable_auto_svc_based_on_receiver_count = 0;
  uint8_t enable_auto_svc_based_on_target_framerate = 0;
  int32_t base_layer_min_framerate = 5;
  uint8_t enable_fps_callback = 1;
  uint8_t enable_resolution_callback = 1;
  int32_t min_resolution_request_interval = 1000;
  int32_t min_fps_request_interval = 0;
  uint8_t enable_filter_by_pacer = 1;
  int32_t delay_rtt_multiplyer = 2;
  int32_t video_key_frame_request_interval_ms = 300;
  std::optional<float> sim0MaxResRatio;
  std::optional<int32_t> sim0maxEncKbps;
  std::optional<int32_t> sim0maxEncFps;
  std::optional<float> sim1MaxResRatio;
  std::optional<int32_t> sim1maxEncKbps;
  std::optional<int32_t> sim1maxEncFps;
  uint8_t enable_adapt = 0;
  int32_t low_bitrate = 0;
  int32_t origin_height = 0;
  int32_t origin_width = 0;
  int32_t enc_height = 0;
  int32_t enc_width = 0;
  int32_t time_span = -1;
  uint8_t QualityScaler = 0;
  uint8_t AdjustingByBR = 0;
  uint8_t EnableSrcCallback = 0;
  int32_t ScalerQpMax = 35;
  int32_t ScalerQpMin = 22;
  int32_t QualityMaxBitrate = 3000;
  int32_t EncUsageLow = 44;
  int32_t EncUsageHigh = 90;
  float EncUsageHighRatio = 0.8f;
  uint8_t MonitorFrameDiff = 0;
  int32_t QualityModeMaxFr = 4;
  int32_t QualityModeMinFr = 4;
  uint8_t apiQualityModeUseGear = 0;
  float AvgDelayOverflowRate = 0.6f;
  float MaxDelayOverflowRate = 0.2f;
  float DowngradeOverflowRate = 0.0f;
  float BRDeclineRate = 0.2f;
  int32_t MinFRThreholdViscous = 6;
  int32_t ResSuccUpgradeThrehold = 0;
  int32_t BrSuccUpgradeThreshold = 0;
  float DiffCodecCost = 0.2f;
  float DiffPresetCost = 0.1f;
  float SamePresetCost = 0.0f;
  uint8_t GearAdjustRes = 0;
  uint8_t AllowHwEncUseGear = 0;
  uint8_t enable_cpu_usage = 0;
  double low_cpu_threshold = 0.2;
  double high_cpu_threshold = 0.6;
  int32_t cpu_overload_threshold_ms = 6000;
  int32_t cpu_underload_threshold_ms = 10000;
  int32_t sim_downgrade_min_pixels = 57600;
  std::optional<int32_t> ResponsePLIs;
  std::optional<int32_t> max_encode_bits_for_p2p;
  std::optional<int32_t> max_encode_bits_for_relay;
  std::optional<int32_t> max_encode_fps_for_p2p;
  std::optional<int32_t> max_encode_fps_for_relay;
  uint8_t p2p_enable_framerate_control = 0;
  struct {
    std::optional<int32_t> enable;
    std::optional<int32_t> qp_low;
    std::optional<int32_t> qp_high_windows;
    std::optional<int32_t> min_fps;
    std::optional<int32_t> interval_ms;
    std::optional<int32_t> qp_high;
    std::optional<int32_t> qp_low_windows;
  } screen_quality_scaler;
  uint8_t video_to_i420_before_scale = 0;
  int32_t video_scale_filter = 3;
  uint8_t delay_init_encoder = 0;
  uint8_t subscribers = 0;
  uint8_t bitrate_for_share = 0;
  uint8_t bitrate_for_video = 0;
  uint8_t framerate = 0;
  float high_percentage = 0.8f;

  // The video input node's duplicate screen frame check: on/off and the
  // frame rate whose frame interval bounds it (0: off).
  bool enable_drop_duplicate = false;
  int32_t drop_duplicate_fps = 0;
  // Stall threshold (ms) of camera input; the input node copies it into the
  // applied threshold whenever it counts a camera frame.
  std::atomic<int32_t> camera_stall_threshold_ms{500};
  std::atomic<int32_t> applied_stall_threshold_ms{500};

  // The pre-analysis node's switches: screen auto analysis with screen-cast
  // P2P off and on, the layer override sets for camera and screen, the
  // unified callback, the quality mode (3 "Gear") and gear value, the
  // simulcast analysis, re-initialising the bitrate analysis on play and
  // changing the screen codec under P2P; and an optional value it copies
  // into the statistics.
  bool screen_auto_p2p_off = false;
  bool screen_auto_p2p_on = false;
  NBRLayerOverrideSet camera_overrides;
  NBRLayerOverrideSet screen_overrides;
  bool unified_callback = false;
  // "Balance" 0, "Res" 1, "FR" 2, "Gear" 3.
  int32_t QualityMode = 1;
  int32_t gear_config = 0;
  bool simulcast_analysis = false;
  bool reinit_bitrate_on_play = false;
  std::optional<bool> change_screen_codec_p2p;
  std::optional<float> preanalysis_value;

  // The simulcast quality analysis (besides the quality analyses' values
  // below): the overuse detector options, the encode pixel budget (switch,
  // bitrate and factor) and the minimum time (s) between closing a layer
  // and reopening one.
  std::optional<OveruseDetectorOptions> overuse_detector_options;
  bool pixel_budget_enable = false;
  int32_t pixel_budget_bitrate = 0;
  float pixel_budget_factor = 1.0f;
  int32_t min_reactivation_interval_s = 5;

  // Adaptive-reference switch ("enable" of "enc_adaptiveref").
  std::optional<uint8_t> enc_adaptiveref_enable;

  // The send-side performance controller's camera minimum pixels, layer
  // mask switch and "video_send_grade_config" maps by stream kind (absent:
  // the built-in tables).
  int32_t camera_min_pixels = 14400;
  bool layer_mask_switch = false;
  // The quality metric of camera ("psnr") and screen ("screen_psnr")
  // streams.
  PsnrConfig psnr;
  PsnrConfig screen_psnr;
  // The video-encode section and the engine values the encoders read.
  NBRVideoEncodeConfig encode;

  uint8_t video_codec_id = kVideoCodecH264;
  uint8_t screen_codec_id = kVideoCodecVexoVC1Scc;
  uint8_t codec_changed = 0;

  // What the codec and gear analyses read besides the values above.
  NBRCodecSelectionSettings codec_selection;
  NBRBitrateAnalysisSettings bitrate_analysis;

  std::unordered_map<int32_t, std::unique_ptr<NBRVideoSendSubpipelineContext>>
      contexts;

  // The quality analyses' configuration, "engine_VPM" sections: the quality
  // modes of camera ("VideoQuality") and screen ("ScreenVideoQuality")
  // content; the grade maps of "video_send_grade_config" ("camera",
  // "simulast", "screen_share", "screen_cast", "screen_cast_p2p").
  std::optional<QualityModeConfig> VideoQuality;
  QualityModeConfig ScreenVideoQuality;
  std::optional<GradeModeMap> camera_grades, simulcast_grades,
      screen_share_grades, screen_cast_grades, screen_cast_p2p_grades;
  // "pre_a": the frame-rate adaptation factor ("AjustmentRate") and floor
  // ("MinFR"), the overuse detector switch ("EnableOveruseDetector") and
  // check interval ("CpuDetectIntervalMs"), the quality scaler's sampling
  // period ("ScalerSamplingPeriodMs").
  float framerate_factor = 0.8f;
  int32_t min_framerate = 4;
  bool overuse_detector_enable = true;
  int32_t overuse_check_interval_ms = 5000;
  int64_t scaler_sampling_period_ms = 2000;
  // "rc": the encoder QP range ("MinQp", "MaxQp") and that of the
  // screen-content encoders ("SccMinQp", "SccMaxQp", "SccDefaultQp").
  std::optional<int32_t> encoder_min_qp, encoder_max_qp;
  std::optional<int32_t> scc_min_qp, scc_max_qp, scc_default_qp;
  // "perf_manager"/"enable": the performance manager takes the place of
  // the overuse detectors.
  bool perf_manager_enable = false;
  // "video_send_dynamic_codec_params" carries "codec_resoluion_qp".
  bool has_codec_resolution_qp = false;
  // "pre_a": screen quality ("ScreenQuality", the bitrate adjuster's
  // "SQ..." values) and screen performance adaptation ("ScreenPerf").
  bool ScreenQuality = false;
  bool ScreenPerf = false;
  std::optional<int32_t> SQProcessPeriodMs, SQMidFps, SQQpIncStep, SQQpDecStep;
  std::optional<float> SQMinFps, SQQpIncThreshold;
  // "screen_auto": the analysis interval, the frame rates below which the
  // content counts as screen and above which as video, the minimum encode
  // frame rates of server and peer sessions, and the resolution-adaptation
  // and frame-rate-callback switches of screen share and screen cast.
  int32_t screen_auto_interval_ms = 1000;
  int32_t screen_auto_screen_threshold_fps = 10;
  int32_t screen_auto_video_threshold_fps = 24;
  int32_t screen_auto_min_enc_fps = 15;
  int32_t screen_auto_p2p_min_enc_fps = 10;
  bool screen_auto_share_resolution_adaption = true;
  bool screen_auto_cast_resolution_adaption = true;
  bool screen_auto_share_fps_callback = true;
  bool screen_auto_cast_fps_callback = true;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_GLOBAL_CONFIG_H_
