/*
 * NBREngineConfigure: the media engine's configuration record. It holds
 * every setting the engine configuration text (a JSON document pushed by the
 * server) can carry, as optional values grouped by the section they come
 * from; an unset value means the text did not give it and the reader applies
 * its own fallback.
 *
 * Ownership and threads: the media engine owns one record. Parse() and
 * ParseNetworkConfigure() rewrite it in place on the caller's thread and take
 * no lock, so nothing may read the record while they run. The transfer into
 * the global configuration (ApplyToGlobalConfig) runs right after a parse,
 * in the same call, and writes the global blocks holding
 * NBRGlobalConfig::lock() for writing.
 *
 * The text is outside input: a bad text returns -1 and leaves the record as
 * it was; a bad key leaves its field unset. A value inside a key's accepted
 * range that its field (or the global field it feeds) cannot hold is dropped
 * with one warning naming the key and the value. Nothing here throws.
 */
#ifndef MEDIA_ENGINE_CONFIG_VEXORTC_ENGINE_CONFIGURE_H_
#define MEDIA_ENGINE_CONFIG_VEXORTC_ENGINE_CONFIGURE_H_

#include <stdint.h>

#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "media_engine/config/vexortc_engine_configure_tables.h"
#include "media_engine/congestion_control/bwa_strategy_settings.h"

namespace nbr {

class NBRGlobalContext;

// Audio network module ("ANM" or "engine_ANM").
struct NBRAnmConfig {
  NBRAnmConfig() : default_audio_codec("opus") {}

  std::optional<bool> use_dtx, dtxsetzero, useInbandfec;
  std::optional<int32_t> inbandfecMode, EncDownBitrate, mode, sr, chn, bitrate,
      minbitrate, maxpacket, maxdelay;
  std::optional<std::string> default_audio_codec;
  std::optional<int32_t> buffer_level, audio_stall_thresh, max_active_streams,
      buffer_level_range;
  std::optional<bool> enable_adapt_scale, enable_jb_hold_in_dtx,
      enable_multi_check_peak;
  std::optional<int32_t> peak_min_peak_hold_ms_level0,
      peak_max_peak_hold_ms_level0, peak_max_peak_height_ms_level0,
      peak_min_peak_hold_ms_level1, peak_max_peak_hold_ms_level1,
      peak_max_peak_height_ms_level1, peak_min_peak_hold_ms_level2,
      peak_max_peak_hold_ms_level2, peak_max_peak_height_ms_level2;
  std::optional<bool> enable_quick_respond_histogram;
  std::optional<int32_t> quick_respond_histogram_version;
  std::optional<float> quick_respond_up_alpha, quick_respond_up_alpha_default;
  std::optional<int32_t> qr_adaptive_min_packets_current_delay,
      qr_adaptive_max_packets_current_delay,
      qr_adaptive_min_packets_current_iat, qr_adaptive_max_packets_current_iat,
      nack_threshold_packets, audio_nack_mode, plc_hold_ms, plc_min_delay_ms,
      max_plc_fb_consecutive_num;
  std::optional<bool> disable_neteq_flush;
  std::optional<float> limit_probability;
  std::optional<int32_t> max_history_ms, max_nack_request_times;
  std::optional<int16_t> audio_resend_opt_retries;
  std::optional<int32_t> audio_dtx_nack_delay_max_ms;
  std::optional<int16_t> audio_matrix_max_num, audio_fec_default_num;
  std::optional<bool> enable_dtx_fec_mode;
  std::optional<int16_t> audio_fec_max_times;
  std::optional<int32_t> jb_min_delay_ms, jb_screen_audio_min_delay_ms;
  std::optional<bool> jb_not_stretch_in_dtx_cng, jb_rm_duplicates,
      jb_optimized_peak, jb_share_dtx_constraint_avsync;
  std::optional<int32_t> jb_cover_high_jitter_ms;
  std::optional<bool> jb_disorder_hist;
  std::optional<int32_t> min_declined_interval_ms;
  std::optional<bool> jb_peak_ignore_reordered, enable_rtx_handling,
      enable_target_level_unit_ms;
  std::optional<int32_t> force_play_threshold_ms;
  std::optional<bool> jb_adapt_aging;
  std::optional<int32_t> local_audio_lt_mute_ms, rm_duplicates_gain_ms,
      max_span_delay_ms, outlier_index_threshold;
  std::optional<bool> adapt_reordered_hist_pct, new_iat_calculation;
  std::optional<int32_t> level_shift_threshold;
  std::optional<bool> delay_opt_when_no_mute;
  std::optional<bool> support_audio_forward_retransmit;
  std::optional<float> threshold_once, threshold_twice, threshold_thrice,
      threshold_fourth;
  std::optional<int32_t> allow_delay_max, low_rtt, high_rtt,
      audio_retrans_max_kbps;
  std::optional<bool> enable_screen_mline;
  std::optional<int32_t> min_time_scale_interval;
};

// The low-delay jitter estimator keys (two groups: "ltr.low_delay_jb_param"
// and the receive-side "low_delay" block).
struct NBRLowDelayConfig {
  std::optional<float> low_delay_jitter_up_alpha, low_delay_noise_std_devs,
      low_delay_adaptive_min_ms, low_delay_adaptive_max_ms,
      low_delay_max_peek_add_ms;
  std::optional<int32_t> low_jitter_update_interval_ms,
      limit_extrapolate_localtime_ms, max_jitter_by_frame_bps_var_ms,
      stall_count_timeout_ms;
};

struct NBRDelayEstimatorConfig {
  std::optional<bool> enable_frame_delay_estimator;
  std::optional<int32_t> delay_fusion_info, target_delay_min_ms,
      target_delay_max_ms;
  std::optional<float> max_value_decay_ratio, use_max_value_ratio,
      target_delay_smooth_ratio;
  std::optional<int32_t> window_max_ms, stall_threshold;
  std::optional<float> delay_slope_threshold, delay_noise_ratio;
};

struct NBRFlexibleRenderConfig {
  std::optional<bool> enable_flexible_render;
  std::optional<float> accelerate_max_ratio, decelerate_min_ratio,
      accelerate_threshold, decelerate_threshold;
};

// Video network module ("VNM" or "engine_VNM"), both layouts.
struct NBRVnmConfig {
  // Section-level, netest, share, jitter buffer (old and grouped layouts).
  std::optional<bool> enable_netest, enable_losskeep;
  std::optional<uint16_t> loss_std_small, loss_std_big, loss_video_maxbr,
      target_video_maxbr, target_video_minbr, sendside_bwe_min;
  std::optional<int32_t> enable_bwa;
  std::optional<bool> use_video_probe;
  std::optional<int32_t> first_probe_time_out_ms;
  std::optional<float> bw_adjust_ratio;
  std::optional<bool> enable_sendside_reset;
  std::optional<uint16_t> padding_compensate_mode;
  std::optional<bool> enable_audio_tcc;
  std::optional<int32_t> pli_schedule_time_ms;
  std::optional<bool> enable_net_quality_report;
  std::optional<uint16_t> share_packet_duration_ms;
  std::optional<int32_t> share_max_nack_age_limit_ms, share_pli_handle_time_ms,
      share_max_wait_for_pframe_ms, share_max_wait_for_iframe_ms;
  std::optional<uint16_t> screen_fec_max_times;
  std::optional<bool> enable_content_type;
  std::optional<int64_t> frame_buffer_accumulation_time_limit;
  std::optional<int32_t> packet_buffer_max_size;
  std::optional<bool> jb_ts_check_enabled, enable_ondemand_subscribe;
  std::optional<int32_t> video_stall_threshold;
  std::optional<bool> enable_network_configure_update,
      enable_xr_stream_bitrate_send;

  // Pacer, retransmission, PLI, RTCP.
  std::optional<bool> pacer_enable;
  std::optional<uint16_t> pacer_delay;
  std::optional<float> pacer_times;
  std::optional<bool> pacer_unique_queue, pacer_enable_stream_pacing,
      pacer_enable_feedback_control_for_share,
      pacer_enable_feedback_control_for_video;
  std::optional<int32_t> pacer_buildup_underuse_ms,
      pacer_clear_buildup_overuse_cnt;
  std::optional<bool> use_oldest_queue_to_control_media, pacer_switch_mode,
      enable_rtppad_for_padding, enable_p2p_rtppad_for_padding,
      enable_different_drop_threshold;
  std::optional<int32_t> drop_threshold_delta_ms;
  std::optional<int32_t> screen_start_threshold, screen_stop_threshold,
      video_start_threshold, video_stop_threshold;
  std::optional<uint16_t> resend_times, video_resend_opt_retries,
      audio_resend_opt_retries;
  std::optional<int32_t> dtx_nack_max_delay_ms;
  std::optional<int64_t> stop_nack_timer_ms;
  std::optional<uint16_t> disable_rtx_rtt;
  std::optional<float> rtx_rtt_factor;
  std::optional<uint16_t> rtx_first_rtt, rtx_first_prot_times,
      screen_history_buffer_size, video_history_buffer_size,
      audio_history_buffer_size;
  std::optional<bool> enable_erase_packet_after_ack, filter_repeat_resend;
  std::optional<int32_t> no_response_downlink_time, max_wait_for_pframe_ms,
      max_wait_for_iframe_ms;
  std::optional<bool> enable_advanced_nack, enable_waiting_continuous_pframes,
      enable_air_play_up_policy, enable_fec_nack;
  std::optional<int32_t> min_pli_handle_time_ms, min_pli_send_time_ms,
      min_pli_extend_handle_bitrate;
  std::optional<bool> one_pli_enabled, sp_pli_enabled,
      disable_nack_in_white_box_test;
  std::optional<uint16_t> audio_report_time_gap, video_report_time_gap;
  std::optional<int32_t> max_nack_request_times, min_nack_interval,
      video_nack_max_age, video_nack_max_num, net_feedback_interval;
  std::optional<bool> enable_frame_sequence_range;
  std::optional<int32_t> retran_mode_in_air_play;

  // lossbwe and tccbwe.
  std::optional<bool> enable_lossbwe;
  std::optional<uint8_t> low_loss, high_loss;
  std::optional<bool> enable_delaybwe;
  std::optional<uint16_t> overuse_thresh_low;
  std::optional<bool> enable_intergrate_tcc;
  std::optional<int32_t> aimd_max_bitrate;
  std::optional<uint16_t> overuse_thresh_high, overuse_thresh_time, tcc_min_bwe,
      tcc_max_bwe, tcc_start_bwe_kbps, p2p_tcc_min_bwe;
  std::optional<bool> enable_p2p_ignore_bwe, enable_support_low_bandwidth;
  std::optional<uint16_t> max_probing_interval_second,
      max_low_passratio_threshold;
  std::optional<bool> enable_report_module_notification, enable_gcc_prob_opt,
      enable_gcc_adaptive_padding, enable_gcc_adaptive_fast_detection,
      enable_gcc_adaptive_drain;
  std::optional<float> gcc_overuse_threshold;
  std::optional<uint16_t> gcc_window_size;
  std::optional<double> max_adapt_offset_ms;
  std::optional<bool> enable_gcc_overuse_opt;
  std::optional<uint16_t> overuse_watch_max_num;
  std::optional<bool> enable_congestion_report;
  std::optional<float> audio_video_passratio_thresh,
      audio_only_passratio_thresh;
  std::optional<bool> enable_shallow_buffer, enable_filter_big_gap;
  std::optional<int32_t> shallow_buffer_detect_interval,
      random_loss_detect_interval, low_bw_padding_threshold_kbps;
  std::optional<bool> disable_ceiling_bandwidth,
      enable_bandwidth_up_speed_improvement;
  std::optional<int32_t> rollback_low_relative_delay_threshold,
      delay_state_relative_delay_threshold,
      rollback_medium_relative_delay_threshold;
  std::optional<float> rollback_pass_ratio_threshold;
  std::optional<int32_t> rollback_delay_watch_base_length;
  std::optional<bool> enable_bandwidth_compete_optimize,
      enable_inherent_loss_check, disable_loss_rollback;

  // rtx_ltr.
  std::optional<bool> enable_ltr;
  std::optional<float> pli_multi_factor, jb_request_ltr_multi_factor,
      jb_request_min_ltr_multi_factor;
  std::optional<int32_t> jb_request_max_threshold_ms,
      remove_hist_before_ack_frame_n;
  NBRLowDelayConfig ltr_low_delay;
  std::optional<bool> ltr_need_more_fec;
  std::optional<int32_t> active_ltr_mode;

  // rtx_fec flat keys.
  std::optional<bool> use_rtx, use_fec, inbandwidth_enabled;
  std::optional<bool> enable_dtx_fec_mode;
  std::optional<uint16_t> split_len, split_loss, split_rtt, more_fec_rtt,
      more_fec_burst, more_fec_loss, max_fec_rtt, max_fec_num,
      video_matrix_max_num, video_fec_max_times;
  std::optional<bool> enable_fec_rate_min;
  std::optional<uint16_t> max_audio_fec_times, audio_matrix_num,
      default_video_fec_num, default_audio_fec_num, default_key_fec_num;
  std::optional<bool> fec_by_theory_enabled;
  std::optional<int32_t> network_addtional_time_ms, max_fec_resend_time;
  std::optional<bool> burst_loss_detect_enabled, enable_fecstrategy_mlos,
      enable_tcc_mlos, use_tcc_lossrate, use_net_adaptive_buffer;
  std::optional<uint16_t> bad_lossrate_thresh, good_lossrate_thresh,
      good_network_count_thresh, good_network_min_target_delay,
      bad_network_min_target_delay, bypass_decode_wait_ms, min_target_delay;
  std::optional<bool> enable_direct_jb;
  std::optional<int32_t> transport_thread_priority;
  std::optional<uint16_t> min_smooth_rloss_delay_ms;
  std::optional<int32_t> max_reordering_seq_num;
  std::optional<bool> enable_lowloss_adjust, enable_video_del_nack_list_on_dec,
      enable_update_jitter_no_dec_frame;
  std::optional<int32_t> jb_history_max_ms;
  std::optional<bool> enable_report_stall_after_seconds;

  // Receive-side blocks.
  std::optional<bool> use_role_adaptive_buffer;
  std::optional<uint16_t> audience_min_target_delay;
  std::optional<int32_t> adaptive_buffer_audience_min_delay,
      adaptive_buffer_when_muted_ms;
  std::optional<bool> enable_smooth_sync, reinit_min_delay_when_error;
  std::optional<int32_t> min_sync_delta_ms;
  std::optional<bool> delay_audio_base_on_video;
  std::optional<int32_t> max_sync_delta_delay_ms, min_screen_sync_delta_ms,
      max_screen_sync_delta_delay_ms;
  std::optional<bool> quick_av_sync_mode;
  std::optional<int32_t> quick_av_sync_interval, quick_av_sync_filter_num,
      quick_av_sync_big_diff_ms;
  std::optional<bool> enable_sync_monitor, enable_sr_sync_monitor;
  std::optional<float> flv_sync_ratio;
  std::optional<bool> video_enable_close_av_sync, screen_enable_close_av_sync;
  std::optional<bool> enable_change_frames_interval, enable_skip_frames,
      enable_drop_frames;
  std::optional<int32_t> skip_frame_min_delay;
  std::optional<float> min_frame_interval_factor;
  std::optional<bool> enable_delayed_frames_render;
  std::optional<uint16_t> delayed_frame_render_interval,
      max_allowed_frame_delay;
  std::optional<bool> enable_smooth_render;
  std::optional<uint16_t> stall_threshold, max_smooth_delay;
  std::optional<float> smooth_ratio;
  std::optional<uint16_t> smooth_threshold, smooth_win_size;
  std::optional<bool> enable_low_delay_jitter_mode,
      share_disable_low_delay_jitter_mode;
  NBRLowDelayConfig low_delay;
  NBRDelayEstimatorConfig video_delay_estimator, screen_delay_estimator;
  NBRFlexibleRenderConfig video_flexible_render, screen_flexible_render;
  std::optional<bool> enable_skip_bframe;

  // active_prober.
  std::optional<bool> use_uplink_tcc_lossrate, enable_active_prober;
  std::optional<float> up_down_stats_ratio;
  std::optional<bool> enable_soft_congested, enable_jitter_adjust,
      use_gcc_if_higher, use_active_rtt, enable_loss_gain;
  std::optional<int32_t> base_cycle_time_ms;
  std::optional<float> pacing_gain_offset;
  std::optional<int32_t> gain_normal_length;
  std::optional<float> low_sendrate_filter_ratio, high_sendrate_filter_ratio,
      send_receive_sharp_down_ratio, sharp_down_count_ratio;
  std::optional<uint16_t> num_to_enter_sharp_down, sharp_down_probertt_length;
  std::optional<int32_t> sharp_down_probertt_mode, min_rtt_expire_time_ms,
      num_to_overuse_state, num_to_heavy_compete_state,
      time_to_exist_loss_state;
  std::optional<bool> enable_new_active_probe, enable_check_max_limit;
  std::optional<int32_t> ploss_for_loss_gain_thresh, rtt_history_thresh_ms;
  std::optional<float> disorder_jitter_weight, check_max_decline_factor;

  // send_priority: media kind (0 audio ... 8 share_fec) to priority.
  std::map<int32_t, int32_t> send_priority;

  // desired_bwa.
  std::optional<bool> enable_desired_bwa, enable_rate_calibration,
      enable_distribute_extra_proportionally;
  BwaStrategyConfig audio_strategy, video_strategy, screen_strategy;
  // The allocation strategies' "bwa_*" keys.
  BwaStrategySettings bwa_settings;

  // net_quality_report (the enable value also lands in
  // enable_net_quality_report above).
  std::optional<bool> net_quality_report_enable, enable_bw_ratio_factor,
      enable_qoe_related, enable_cpu_usage, enable_audio_dtx;
  std::optional<int32_t> qos_rtt, qos_screen_rtt;
  std::optional<float> qos_loss, qos_screen_loss, qos_bw_ratio, qoe_rloss,
      qoe_screen_rloss, qoe_video_stuck_ratio, qoe_audio_stuck_ratio,
      qoe_screen_stuck_ratio;
  std::optional<int32_t> qoe_e2edly, qoe_e2edly_sharevideo;
  std::optional<float> cpu_usage_threshold;
  std::optional<int32_t> bw_extreme_low_thresh, bw_low_thresh, bw_low_addtion,
      bw_share_region, bw_continuous_thresh;

  // ntp_sync.
  std::optional<int32_t> remote_ntp_sync_duration;
  std::optional<bool> use_stable_remote_ntp_offset;

  // exlow_bandwidth.
  std::optional<bool> enable_extreme_low_bandwidth_support;
  std::optional<int32_t> report_control_video_low_threshold,
      report_control_audio_low_threshold, report_control_video_exlow_threshold,
      report_control_audio_exlow_threshold;
  std::optional<bool> report_control_exlow_stop_report;
  std::optional<int32_t> report_control_audio_exlow_recover_threshold,
      report_control_video_exlow_recover_threshold,
      tccfb_control_bandwidth_threshold, tccfb_control_interval_ms;
  std::optional<float> tccfb_control_interval_factor;
};

// One entry of "video_rcqualitymode_config" (members always engaged).
struct RcQualityModeEntry {
  std::optional<bool> enable;
  std::optional<int32_t> min_duration_ms, min_switch_interval_ms;
  std::optional<float> threshold;
};

struct CodecPriorityEntry {
  std::string codec;
  std::string codec_preset;
  int32_t min_pixels = 0;
  int32_t max_pixels = 0;
};

struct CodecResolutionQp {
  int32_t pixels = 0;
  int32_t min_qp = 0;
  int32_t max_qp = 0;
};

struct CodecCompressionRatio {
  int32_t pixels = 0;
  float compression_ratio = 0.0f;
};

// Codec numbers: 0 "h264", 1 "vexovc1".
struct DynamicCodecParams {
  bool enable = false;
  std::vector<CodecPriorityEntry> codec_priority_list;
  std::map<uint8_t, std::vector<CodecResolutionQp>> codec_resoluion_qp;
  std::map<uint8_t, std::vector<CodecCompressionRatio>>
      codec_resolution_bitrate_compression_ratio;
};

struct SubDynamicPerfConfig {
  std::optional<bool> enable, camera_enable_mute, screen_enable_mute;
  std::optional<int32_t> main_stream_count;
  std::optional<float> SubDynamicMinResolutionScale;
  std::optional<int32_t> SubDynamicMinFramerate, SubDynamicMinFramerateScreen,
      DecUsageHigh, DecUsageLow, DecFrameDiffHigh, DecFrameDiffLow,
      DecPerfConsectiveCount, DecPerfTimeWindow_ms;
  std::optional<bool> EnableActiveSpeakerInPerf, EnableLocalPerfAdjust;
  std::optional<std::vector<int32_t>> camera_route, screen_route;
};

// Video processing module ("engine_VPM", keys of ParseVpmSection).
struct NBRVpmConfig {
  NBRVpmConfig();

  std::optional<int32_t> GopSizeSec, ResponsePLIs;
  // pre_a.
  std::optional<bool> AdjustingByBR, QualityScaler;
  std::optional<int32_t> ScalerQpMin, ScalerQpMax, QualityMaxBitrate,
      QualityModeMinFr;
  std::optional<bool> EnableSrcCallback;
  std::optional<float> AvgDelayOverflowRate, MaxDelayOverflowRate,
      DowngradeOverflowRate, BRDeclineRate;
  std::optional<int32_t> MinFRThreholdViscous, ResSuccUpgradeThrehold,
      BrSuccUpgradeThreshold;
  std::optional<float> DiffCodecCost, DiffPresetCost, SamePresetCost;
  std::optional<bool> GearAdjustRes;
  std::optional<int32_t> MinFR, CpuDetectIntervalMs;
  std::optional<bool> MonitorFrameDiff;
  std::optional<int32_t> EncUsageLow, EncUsageHigh;
  std::optional<float> EncUsageHighRatio, AjustmentRate;
  std::optional<std::string> QualityMode;
  std::optional<int32_t> EnableApiQualityMode, QualityModeMaxFr;
  std::optional<bool> apiQualityModeUseGear, AllowHwEncUseGear;
  std::optional<bool> frame_descriptor_enable,
      frame_descriptor_with_sequence_number, frame_marking_enable;
  std::optional<bool> ScreenQuality, ScreenPerf;
  std::optional<int32_t> SQProcessPeriodMs, SQMidFps;
  std::optional<float> SQMinFps;
  std::optional<int32_t> SQQpIncStep, SQQpDecStep;
  std::optional<float> SQQpIncThreshold;
  // screen_quality_scaler.
  std::optional<bool> sqs_enable;
  std::optional<int32_t> sqs_interval_ms, sqs_qp_low, sqs_qp_high,
      sqs_qp_high_windows, sqs_qp_low_windows, sqs_min_fps;
  SubDynamicPerfConfig SubDynamicPerf;
  // no_scaling.
  std::optional<bool> no_scaling_enable, no_scaling_p2p_enable;
  std::optional<ConfigRow3> share_frame_pixels, high_fps_share_frame_pixels,
      p2p_share_frame_pixels, p2p_high_fps_share_frame_pixels;
  std::optional<int32_t> hash_check_frequency;
  std::optional<bool> hash_check_enable_drop;
  std::optional<bool> enable_duplicate_drop;
  std::optional<float> screen_similarity_min_fps;
  // low_bitrate_adapt.
  std::optional<bool> enable_adapt;
  std::optional<int32_t> low_bitrate, origin_height, origin_width, enc_height,
      enc_width, time_span;
  // key_frame_control.
  std::optional<bool> enable_filter_by_pacer;
  std::optional<int32_t> delay_rtt_multiplyer,
      video_key_frame_request_interval_ms;
  // screen_cap_uni_callback.
  std::optional<bool> enable_fps_callback, enable_resolution_callback;
  std::optional<int32_t> min_resolution_request_interval,
      min_fps_request_interval;
  std::optional<bool> delay_init_encoder, p2p_enable_framerate_control;
  std::optional<bool> video_to_i420_before_scale;
  std::optional<int32_t> video_scale_filter;
  std::map<std::string, RcQualityModeEntry> video_rcqualitymode_config;
  std::optional<int32_t> screen_bitrate_kbps;
  std::optional<GradeModeMap> camera, simulast, screen_share, screen_cast,
      screen_cast_p2p;
  std::optional<QualityModeConfig> VideoQuality;
  QualityModeConfig ScreenVideoQuality;
  std::optional<DynamicCodecParams> video_send_dynamic_codec_params;
  std::optional<bool> enable_bframe_decode;
  std::optional<int32_t> max_res_share, max_res_high_fps_share, max_res_cast,
      max_res_high_fps_cast, max_res_p2p, max_res_high_fps_p2p;
  std::optional<bool> ios_dup_drop_enable;
  std::optional<float> ios_dup_drop_threshold;
  std::optional<bool> subscribers, bitrate_for_share, bitrate_for_video,
      framerate;
  std::optional<float> high_percentage;
  // pre_a: the overuse detector switch and the quality scaler's sampling
  // period.
  std::optional<bool> EnableOveruseDetector;
  std::optional<int32_t> ScalerSamplingPeriodMs;
  // screen_auto.
  std::optional<bool> screen_auto_enable, screen_auto_p2p_enable;
  std::optional<int32_t> screen_auto_interval_ms,
      screen_auto_screen_threshold_fps, screen_auto_video_threshold_fps,
      screen_auto_min_enc_fps, screen_auto_p2p_min_enc_fps;
  std::optional<bool> screen_auto_share_resolution_adaption,
      screen_auto_cast_resolution_adaption, screen_auto_share_fps_callback,
      screen_auto_cast_fps_callback;
};

// Rate control ("engine_VPM.rc", "auto_bitrate", "default_profile_ratio").
struct NBRRateControlConfig {
  std::optional<int32_t> MaxQp, MinQp, SccMaxQp, SccMinQp, SccDefaultQp;
  std::optional<bool> enable_pli_optimization, enable_qsv_cbr_adjuster,
      enable_air_play_up_policy;
  std::optional<int32_t> iframe_size_interval_in_ms;
  std::optional<float> iframe_size_ratio;
  std::optional<int32_t> iframe_size_ratio_threshold,
      vbvBufferSizeToMaxRateRatio, reCfgLower, reCfgLarger;
  // Pixel count of a 16:9 picture to (bitrate threshold, bitrate in bps).
  std::optional<std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>>>
      auto_bitrate;
  std::optional<float> profile_ratio_live, profile_ratio_game,
      profile_ratio_cloudgame;
  std::optional<bool> frame_dropper_enable;
  std::optional<int32_t> frame_dropper_max_latency, frame_dropper_max_duration;
};

// Video codecs ("video_codecs" or "engine_videocodec").
struct NBRVideoCodecConfig {
  std::optional<bool> h264_hw_enc_enable, h264_hw_enc_enable_hp,
      h264_hw_dec_enable, h264_hw_dec_enable_hp, h264_hw_dec_enable_egl_lock,
      hw_decode_smooth_output, hw_decode_yuv_output, h264_enable_x264,
      h264_vexovc0_enable, unused_switch_a, unused_switch_b;
  std::optional<bool> h264_hw_enc_enable_intel, vexovc1_hw_enc_enable_intel,
      h264_hw_enc_on_scc, vexovc1_hw_enc_on_scc, h264_enable_h264_sw_hp,
      h264_hashme;
  std::optional<int32_t> hw_encode_min_dimension, hw_decode_min_dimension;
  std::optional<float> hw_decode_max_aspect_ratio, hw_decode_min_aspect_ratio;
  std::optional<int32_t> decode_thread_priority;
  std::optional<std::string> recommended_impl;
  std::optional<bool> disable_hwdec_fallback;
  std::optional<std::string> vexovc1_slowest_preset, openh264_slowest_preset,
      x264_slowest_preset, vexovc0_slowest_preset;
  std::optional<int32_t> encode_thread_priority, slow_max_pixels,
      medium_max_pixels, fast_max_pixels;
  std::optional<bool> vexovc1_sw_enc_enable, vexovc1_hw_enc_enable,
      vexovc1_hw_dec_enable, vexovc1_sw_dec_enable_ffmpeg,
      vexovc1_sw_dec_enable, vexovc1_hw_dec_enable_egl_lock,
      vexovc1_sw_enc_scc_enable, vexovc1scc_enable,
      vexovc1scc_video_content_enable, vexovc1_sw_enc_on_screen_video_enable,
      h264_hw_enc_on_screen_video_enable, vexovc1_hw_enc_on_screen_video_enable,
      vexovc1_enable_changecodec;
  std::optional<int32_t> sw_enc_scc_MaxQp, sw_enc_scc_MinQp,
      sw_enc_scc_DefaultQp, vexovc1scc_MaxQp, vexovc1scc_MinQp,
      vexovc1scc_temporal_layer_num, qsv_SccMaxQp, qsv_SccMinQp,
      h264_pli_interval, vexovc1scc_DefaultQp, temporal_layer_num;
  std::optional<std::vector<int32_t>> temporal_layer_array;
  std::optional<int32_t> temporal_layer_num_scc,
      temporal_layer_num_screen_video, temporal_layer_num_p2p;
  std::optional<bool> svc_encoder_dynamic_change,
      enable_auto_svc_based_on_target_framerate;
  std::optional<int32_t> base_layer_min_framerate;
  ThreadsTable h264_threads_table, vexovc1_threads_table,
      vexovc1scc_threads_table;
  std::optional<int32_t> h264_dec_threads, vexovc1_dec_threads,
      vexovc1scc_dec_threads;
  // Codec selection: general hardware encoding ("enable_hw_encoder"),
  // hardware encoders for screen-cast pipelines ("hw_enc_on_screen_cast"),
  // ROI ("roi": "enable", "hw_enc"), per-frame re-selection
  // ("dynamic_codec_selection"), dropping encoders that failed
  // ("encoder_failure_tracking") and the first layer's auxiliary mode
  // ("first_layer_aux_mode").
  std::optional<bool> hw_encoder_enable, hw_enc_on_screen_cast, roi_enable,
      roi_hw_enc, dynamic_codec_selection, encoder_failure_tracking,
      first_layer_aux_mode;
};

struct NBREncoderSpecialConfig {
  std::optional<int32_t> idr_interval;
  std::optional<bool> enable_lowlatency_rc;
  std::optional<bool> adaptiveref_enable;
  std::optional<int32_t> ltrnum, refnum;
  std::optional<bool> enable_vexovc1_qp;
};

struct NBRDecoderSpecialConfig {
  std::optional<bool> enable_i420_out, disable_hw_d3dx, disable_vexovc1_hw_d3dx;
  std::optional<int32_t> max_allowed_cache_frames, sleep_time_in_decoder_idle;
};

struct NBRLogConfig {
  std::string default_level;
  std::string adm_level;
  std::optional<bool> enable_logging_into_file;
  bool show_filename = true;
};

struct NBRSimFallbackConfig {
  std::optional<bool> force_enable;
  std::optional<int32_t> dn_bwe_ms, up_bwe_ms, bwe_frames;
  std::optional<float> threshold, resume_buffer;
  std::optional<int32_t> adjust_interval, start_wait;
};

struct NBROnDemandConfig {
  std::optional<bool> enable;
  std::optional<int32_t> default_value;  // Key "default".
};

struct NBRFirstFrameConfig {
  std::optional<bool> boot_enable, boot_first_only;
  std::optional<int32_t> boot_Ifreq, boot_timeout_ms;
  std::optional<bool> store_packet_enabled, packet_trigger_enabled;
  std::optional<int32_t> render_max_fps, fps_limit_seconds, hw_init_delayed_ms,
      intra_period, screen_intra_period, ltr_period;
  std::optional<bool> ltr_fallback_idr, ltr_enable_recovery;
  std::optional<int32_t> scene_change_threshold;
  std::optional<bool> scene_change_sp_only;
};

struct NBRSimPerfConfig {
  std::optional<bool> staticPerfEnable, dynamicPerfEnable;
  std::optional<int32_t> maxEncDelay;
  std::optional<float> curveStdRatio;
  std::optional<int32_t> activeMinFr, reactivationIntervalSec, minFrameSamples;
};

struct NBRPerfManagerConfig {
  std::optional<bool> enable;
  std::optional<int32_t> video_upgrade_constraints_sec, min_screen_usage;
  std::optional<bool> enable_cpu_usage;
  std::optional<double> low_cpu_threshold, high_cpu_threshold;
  std::optional<int32_t> cpu_overload_threshold_ms, cpu_underload_threshold_ms,
      sim_downgrade_min_pixels;
};

struct NBRSimEncoderConfig {
  std::optional<float> sim0MaxResRatio;
  std::optional<int32_t> sim0maxEncKbps, sim0maxEncFps;
  std::optional<float> sim1MaxResRatio;
  std::optional<int32_t> sim1maxEncKbps, sim1maxEncFps;
};

struct NBRP2pConfig {
  std::optional<bool> p2p_disable_hw_encode, disable_hw_decode;
  std::optional<int32_t> max_encode_bits_for_relay, max_encode_fps_for_p2p,
      max_encode_fps_for_relay, p2p_max_retransmit_ratio;
  std::optional<bool> p2p_enable_pacer;
  std::optional<int32_t> max_encode_bits_for_p2p;
  std::optional<int32_t> unused_a, unused_b;  // No key sets them.
  std::optional<bool> p2p_enable_bitrate_adjuster, p2p_enable_drop_duplicate;
  std::optional<int32_t> p2p_share_max_wait_for_pframe_ms,
      p2p_share_max_wait_for_iframe_ms;
  std::optional<bool> is_allow_pacer_oversend;
  std::optional<float> p2p_pacer_over_send_loss_threshold;
  std::optional<int32_t> p2p_pacer_over_send_rtt_threshold,
      p2p_pacer_over_send_min_interval_sec,
      p2p_pacer_over_send_max_interval_sec,
      p2p_pacer_over_send_rtt_continous_threshold;
};

struct NBRHistoryConfig {
  std::optional<bool> allow_history_frame_control, allow_history_forward_send,
      pacerfree_forwardrtx;
  std::optional<int32_t> forwardrtx_limit_period_ms,
      notallowsend_min_unacked_packets, frame_unactive_ms;
};

struct NBRStatsConfig {
  std::optional<bool> on, supplement_on, enable_android_app_memory_rss;
};

struct NBRPerfControllerConfig {
  std::optional<bool> manual_enabled, auto_enabled;
  std::optional<float> high_cpu_threshold, low_cpu_threshold;
  std::optional<int32_t> skip_first_several_times, high_consecutive_count,
      low_consecutive_count, upgrade_min_interval;
  std::optional<std::list<std::string>> perf_priority;
};

struct NBRRedundancyConfig {
  std::optional<float> video_max_redundant_ratio, share_max_redundant_ratio;
};

struct NBRThreadPoolConfig {
  std::optional<bool> on;
  std::optional<float> max_thread_percent;
  std::optional<int32_t> min_thread_cnt, max_thread_cnt;
};

class NBREngineConfigure {
 public:
  NBREngineConfigure();
  ~NBREngineConfigure();
  NBREngineConfigure(const NBREngineConfigure&) = default;
  NBREngineConfigure& operator=(const NBREngineConfigure&) = default;

  // Fills the record from a whole configuration text. 0 when the text was
  // parsed or empty (an empty text applies Reset()), -1 when it is not JSON
  // (the record is then untouched).
  int Parse(const std::string& text);
  // Rebuilds only the audio and network parts; everything else keeps its
  // contents. 0 on success and for an empty text, -1 for a non-JSON text.
  int ParseNetworkConfigure(const std::string& text);
  // Returns the parts an empty text resets to their construction state.
  void Reset();

  // The transfer into the global configuration of `context`, under the
  // global configuration's write lock.
  void ApplyToGlobalConfig(NBRGlobalContext* context) const;
  void ApplyAnmToGlobalConfig(NBRGlobalContext* context) const;
  void ApplyAudioToGlobalConfig(NBRGlobalContext* context) const;

  // Parts of the record, in declaration order.
  NBRAnmConfig anm;
  NBRVnmConfig vnm;
  NBRVpmConfig vpm;
  NBRRateControlConfig rc;
  NBRVideoCodecConfig codec;
  PsnrConfig psnr;
  PsnrConfig screen_psnr;
  std::optional<bool> roi;
  std::optional<int32_t> roi_qp_delta;
  NBRLogConfig log;
  std::string targetCodec;
  std::string targetScreenCodec;
  std::string targetAudioCodec;
  std::optional<bool> bg_stop_dec;
  NBRSimFallbackConfig simfallback;
  NBROnDemandConfig ondemand;
  NBRFirstFrameConfig first_frame;
  std::optional<float> deviceScore;
  std::optional<float> encodeH264V1;
  NBRSimPerfConfig simPerf;
  NBRPerfManagerConfig perf_manager;
  std::optional<int32_t> roomClients;
  NBRSimEncoderConfig videoEncCfg;
  std::optional<bool> RoiPriorityUseHwEnc;
  NBRP2pConfig p2p;
  NBRHistoryConfig history;
  std::optional<bool> frame_statistic_enable;
  std::optional<int32_t> ice_timeout;
  EncoderTierTable enc_cfg;
  EncoderTierTable autoSim;
  NBRStatsConfig stats;
  NBRPerfControllerConfig perf_controller;
  std::optional<bool> enable_rtc_downloader;
  std::optional<bool> mf_capture_enable;
  NBREncoderSpecialConfig enc_special;
  NBRDecoderSpecialConfig dec_special;
  NBRRedundancyConfig redundancy;
  NBRThreadPoolConfig thread_pool;
  std::string performance_table;
  std::string video_enhance_perf_table;
};

// The room audio codec number of a codec name: "opus" 10001, "PCMA" 10002,
// "PCMU" 10003, "MP4A-LATM" 10004, "G7221" 10005, anything else 0.
int32_t AudioCodecIdFromName(const std::string& name);

// Section readers; each reads from the root value of the document and
// writes only the parts it is given. `old_layout` is use_old_configure.
void ParseAnmSection(const Json::Value& root,
                     NBRAnmConfig* anm,
                     bool old_layout);
void ParseVnmSection(const Json::Value& root, NBRVnmConfig* vnm);
void ParseNetworkHistoryKeys(const Json::Value& root,
                             NBRHistoryConfig* history,
                             std::optional<bool>* frame_statistic_enable);
void ParseRedundancyKeys(const Json::Value& root,
                         NBRRedundancyConfig* redundancy);
void ParseVnmGroupedSection(const Json::Value& root,
                            NBRVnmConfig* vnm,
                            NBRP2pConfig* p2p,
                            NBRHistoryConfig* history,
                            NBRRedundancyConfig* redundancy,
                            std::optional<bool>* frame_statistic_enable);
void ParseVpmSection(const Json::Value& root, NBRVpmConfig* vpm);

// Sub-section readers of the VNM section.
void ParseLossBweSection(const Json::Value& object,
                         NBRVnmConfig* vnm,
                         bool old_layout);
void ParseTccBweSection(const Json::Value& object,
                        NBRVnmConfig* vnm,
                        bool old_layout);
void ParseRtxLtrSection(const Json::Value& vnm_object, NBRVnmConfig* vnm);
void ParseRtxFecSection(const Json::Value& vnm_object,
                        NBRVnmConfig* vnm,
                        bool old_layout);
void ParsePacerMediaCtrlThres(const Json::Value& object, NBRVnmConfig* vnm);
void ParseActiveProberSection(const Json::Value& object,
                              NBRVnmConfig* vnm,
                              bool old_layout);
void ParseSendPrioritySection(const Json::Value& object, NBRVnmConfig* vnm);
void ParseDesiredBwaSection(const Json::Value& object, NBRVnmConfig* vnm);
void ParseBwaStrategy(const Json::Value& object, BwaStrategyConfig* strategy);
void ParseBwaStrategySettings(const Json::Value& object,
                              BwaStrategySettings* settings);
void ParseNetQualityReportSection(const Json::Value& object,
                                  NBRVnmConfig* vnm,
                                  bool old_layout);
void ParseNtpSyncSection(const Json::Value& object, NBRVnmConfig* vnm);
void ParseExlowBandwidthSection(const Json::Value& object, NBRVnmConfig* vnm);

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONFIG_VEXORTC_ENGINE_CONFIGURE_H_
