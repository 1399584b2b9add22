// The transfer of the configuration record into the global configuration
// blocks that the media engine's nodes read.
#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_payload_type_allocator.h"
#include "media_engine/context/nbr_video_codec_config.h"

namespace nbr {
namespace config_apply {

// Keep when unset: the global field takes the record value when engaged.
template <typename G, typename R>
void Keep(G* global, const std::optional<R>& value) {
  if (value)
    *global = static_cast<G>(*value);
}

// Optional copy: the global optional mirrors the record's, unset included.
template <typename G, typename R>
void CopyOptional(std::optional<G>* global, const std::optional<R>& value) {
  if (value)
    *global = static_cast<G>(*value);
  else
    global->reset();
}

template <typename G, typename R>
void CopyOptionalWhenSet(std::optional<G>* global,
                         const std::optional<R>& value) {
  if (value)
    *global = static_cast<G>(*value);
}

void ApplyLowDelay(const NBRLowDelayConfig& r, NBRLowDelayJitterParams* g) {
  Keep(&g->low_delay_jitter_up_alpha, r.low_delay_jitter_up_alpha);
  Keep(&g->low_delay_noise_std_devs, r.low_delay_noise_std_devs);
  Keep(&g->low_delay_adaptive_min_ms, r.low_delay_adaptive_min_ms);
  Keep(&g->low_delay_adaptive_max_ms, r.low_delay_adaptive_max_ms);
  Keep(&g->low_delay_max_peek_add_ms, r.low_delay_max_peek_add_ms);
  Keep(&g->low_jitter_update_interval_ms, r.low_jitter_update_interval_ms);
  Keep(&g->limit_extrapolate_localtime_ms, r.limit_extrapolate_localtime_ms);
  Keep(&g->max_jitter_by_frame_bps_var_ms, r.max_jitter_by_frame_bps_var_ms);
  Keep(&g->stall_count_timeout_ms, r.stall_count_timeout_ms);
}

void ApplyDelayEstimator(const NBRDelayEstimatorConfig& r,
                         NBRFrameDelayEstimatorParams* g) {
  Keep(&g->enable_frame_delay_estimator, r.enable_frame_delay_estimator);
  Keep(&g->delay_fusion_info, r.delay_fusion_info);
  Keep(&g->target_delay_min_ms, r.target_delay_min_ms);
  Keep(&g->target_delay_max_ms, r.target_delay_max_ms);
  Keep(&g->max_value_decay_ratio, r.max_value_decay_ratio);
  Keep(&g->use_max_value_ratio, r.use_max_value_ratio);
  Keep(&g->target_delay_smooth_ratio, r.target_delay_smooth_ratio);
  Keep(&g->window_max_ms, r.window_max_ms);
  Keep(&g->stall_threshold, r.stall_threshold);
  Keep(&g->delay_slope_threshold, r.delay_slope_threshold);
  Keep(&g->delay_noise_ratio, r.delay_noise_ratio);
}

void ApplyFlexibleRender(const NBRFlexibleRenderConfig& r,
                         const std::optional<bool>& close_av_sync,
                         NBRFlexibleRenderParams* g) {
  Keep(&g->enable_flexible_render, r.enable_flexible_render);
  Keep(&g->accelerate_max_ratio, r.accelerate_max_ratio);
  Keep(&g->decelerate_min_ratio, r.decelerate_min_ratio);
  Keep(&g->accelerate_threshold, r.accelerate_threshold);
  Keep(&g->decelerate_threshold, r.decelerate_threshold);
  Keep(&g->enable_close_av_sync, close_av_sync);
}

// Bitrate-allocation strategy of one media type (step 29).
void ApplyStrategy(const BwaStrategyConfig& s,
                   const NBRAnmConfig& anm,
                   const NBRRedundancyConfig& redundancy,
                   NBRStrategyGroup* g) {
  Keep(&g->strategy_mode, s.strategy_mode);
  Keep(&g->enable_pacer_control, s.enable_pacer_control);
  Keep(&g->enable_qos_feedback_control, s.enable_qos_feedback_control);
  Keep(&g->enable_min_bitrate_limit, s.enable_min_bitrate_limit);
  Keep(&g->enable_max_bitrate_limit, s.enable_max_bitrate_limit);
  Keep(&g->encode_payload_ratio, s.encode_payload_ratio);
  Keep(&g->enable_try_occupy_max_bitrate, s.enable_try_occupy_max_bitrate);
  Keep(&g->enable_spare_bw_improvement, s.enable_spare_bw_improvement);
  Keep(&g->peak_rate_window_size_ms, s.peak_rate_window_size_ms);
  Keep(&g->max_fec_times, s.max_fec_times);
  Keep(&g->max_rtx_budget_ratio, s.max_rtx_budget_ratio);
  Keep(&g->enable_rtx_limit, s.enable_rtx_limit);
  Keep(&g->min_fec_ratio, s.min_fec_ratio);
  Keep(&g->reduant_ratio_limit, s.reduant_ratio_limit);
  Keep(&g->discount_fec_kbps, s.discount_fec_kbps);
  if (s.experimental) {
    const BwaExperimentalConfig& x = *s.experimental;
    Keep(&g->max_resend_delay, x.max_resend_delay);
    Keep(&g->max_resend_times, x.max_resend_times);
    Keep(&g->loss_increase, x.loss_increase);
    Keep(&g->update_factor, x.update_factor);
    Keep(&g->loss_raise_update_factor, x.loss_raise_update_factor);
    Keep(&g->recover_probability, x.recover_probability);
    Keep(&g->max_media_packet_nums, x.max_media_packet_nums);
    if (redundancy.video_max_redundant_ratio)
      g->max_redundant_ratio = redundancy.video_max_redundant_ratio;
    else
      g->max_redundant_ratio = x.max_redundant_ratio;
  }
  Keep(&g->support_audio_forward_retransmit,
       anm.support_audio_forward_retransmit);
  Keep(&g->threshold_once, anm.threshold_once);
  Keep(&g->threshold_twice, anm.threshold_twice);
  Keep(&g->threshold_thrice, anm.threshold_thrice);
  Keep(&g->threshold_fourth, anm.threshold_fourth);
  Keep(&g->allow_delay_max, anm.allow_delay_max);
  Keep(&g->low_rtt, anm.low_rtt);
  Keep(&g->high_rtt, anm.high_rtt);
  Keep(&g->audio_retrans_max_kbps, anm.audio_retrans_max_kbps);
  g->share_max_redundant_ratio = redundancy.share_max_redundant_ratio;
  g->video_max_redundant_ratio = redundancy.video_max_redundant_ratio;
}

// The VNM values of the plain transfer table into NBRGlobalConfig.
void ApplyVnm(const NBREngineConfigure& c, NBRGlobalConfig* g) {
  const NBRVnmConfig& v = c.vnm;
  Keep(&g->enable_network_configure_update, v.enable_network_configure_update);
  Keep(&g->low_loss, v.low_loss);
  Keep(&g->high_loss, v.high_loss);
  Keep(&g->enable_intergrate_tcc, v.enable_intergrate_tcc);
  Keep(&g->aimd_max_bitrate, v.aimd_max_bitrate);
  Keep(&g->overuse_thresh_low, v.overuse_thresh_low);
  Keep(&g->overuse_thresh_high, v.overuse_thresh_high);
  Keep(&g->overuse_thresh_time, v.overuse_thresh_time);
  Keep(&g->tcc_start_bwe_kbps, v.tcc_start_bwe_kbps);
  Keep(&g->p2p_tcc_min_bwe, v.p2p_tcc_min_bwe);
  Keep(&g->low_bw_padding_threshold_kbps, v.low_bw_padding_threshold_kbps);
  Keep(&g->disable_ceiling_bandwidth, v.disable_ceiling_bandwidth);
  Keep(&g->enable_bandwidth_compete_optimize,
       v.enable_bandwidth_compete_optimize);
  Keep(&g->enable_inherent_loss_check, v.enable_inherent_loss_check);
  Keep(&g->enable_bandwidth_up_speed_improvement,
       v.enable_bandwidth_up_speed_improvement);
  Keep(&g->rollback_low_relative_delay_threshold,
       v.rollback_low_relative_delay_threshold);
  Keep(&g->delay_state_relative_delay_threshold,
       v.delay_state_relative_delay_threshold);
  Keep(&g->rollback_medium_relative_delay_threshold,
       v.rollback_medium_relative_delay_threshold);
  Keep(&g->rollback_pass_ratio_threshold, v.rollback_pass_ratio_threshold);
  Keep(&g->rollback_delay_watch_base_length,
       v.rollback_delay_watch_base_length);
  Keep(&g->disable_loss_rollback, v.disable_loss_rollback);
  Keep(&g->gcc_window_size, v.gcc_window_size);
  Keep(&g->enable_report_module_notification,
       v.enable_report_module_notification);
  Keep(&g->enable_gcc_prob_opt, v.enable_gcc_prob_opt);
  Keep(&g->enable_gcc_adaptive_padding, v.enable_gcc_adaptive_padding);
  Keep(&g->enable_gcc_adaptive_fast_detection,
       v.enable_gcc_adaptive_fast_detection);
  Keep(&g->enable_gcc_adaptive_drain, v.enable_gcc_adaptive_drain);
  Keep(&g->gcc_overuse_threshold, v.gcc_overuse_threshold);
  Keep(&g->overuse_watch_max_num, v.overuse_watch_max_num);
  Keep(&g->max_low_passratio_threshold, v.max_low_passratio_threshold);
  Keep(&g->enable_gcc_overuse_opt, v.enable_gcc_overuse_opt);
  Keep(&g->max_adapt_offset_ms, v.max_adapt_offset_ms);
  Keep(&g->max_probing_interval_second, v.max_probing_interval_second);
  Keep(&g->enable_shallow_buffer, v.enable_shallow_buffer);
  Keep(&g->random_loss_detect_interval, v.random_loss_detect_interval);
  Keep(&g->shallow_buffer_detect_interval, v.shallow_buffer_detect_interval);
  Keep(&g->enable_filter_big_gap, v.enable_filter_big_gap);
  CopyOptional(&g->enable_p2p_ignore_bwe, v.enable_p2p_ignore_bwe);
  // netest and bwest.
  Keep(&g->loss_std_small, v.loss_std_small);
  Keep(&g->loss_std_big, v.loss_std_big);
  Keep(&g->loss_video_maxbr, v.loss_video_maxbr);
  Keep(&g->target_video_maxbr, v.target_video_maxbr);
  Keep(&g->target_video_minbr, v.target_video_minbr);
  Keep(&g->sendside_bwe_min, v.sendside_bwe_min);
  Keep(&g->enable_bwa, v.enable_bwa);
  Keep(&g->use_video_probe, v.use_video_probe);
  Keep(&g->first_probe_time_out_ms, v.first_probe_time_out_ms);
  Keep(&g->bw_increase_adjust_ratio, v.bw_adjust_ratio);
  Keep(&g->enable_sendside_reset, v.enable_sendside_reset);
  Keep(&g->padding_compensate_mode, v.padding_compensate_mode);
  Keep(&g->enable_audio_tcc, v.enable_audio_tcc);
  // active_prober.
  Keep(&g->use_uplink_tcc_lossrate, v.use_uplink_tcc_lossrate);
  Keep(&g->enable_active_prober, v.enable_active_prober);
  Keep(&g->up_down_stats_ratio, v.up_down_stats_ratio);
  Keep(&g->enable_soft_congested, v.enable_soft_congested);
  Keep(&g->enable_jitter_adjust, v.enable_jitter_adjust);
  Keep(&g->use_gcc_if_higher, v.use_gcc_if_higher);
  Keep(&g->use_active_rtt, v.use_active_rtt);
  Keep(&g->enable_loss_gain, v.enable_loss_gain);
  Keep(&g->base_cycle_time_ms, v.base_cycle_time_ms);
  Keep(&g->pacing_gain_offset, v.pacing_gain_offset);
  Keep(&g->gain_normal_length, v.gain_normal_length);
  Keep(&g->low_sendrate_filter_ratio, v.low_sendrate_filter_ratio);
  Keep(&g->high_sendrate_filter_ratio, v.high_sendrate_filter_ratio);
  Keep(&g->send_receive_sharp_down_ratio, v.send_receive_sharp_down_ratio);
  Keep(&g->sharp_down_count_ratio, v.sharp_down_count_ratio);
  Keep(&g->num_to_enter_sharp_down, v.num_to_enter_sharp_down);
  Keep(&g->sharp_down_probertt_length, v.sharp_down_probertt_length);
  Keep(&g->sharp_down_probertt_mode, v.sharp_down_probertt_mode);
  Keep(&g->min_rtt_expire_time_ms, v.min_rtt_expire_time_ms);
  Keep(&g->num_to_overuse_state, v.num_to_overuse_state);
  Keep(&g->num_to_heavy_compete_state, v.num_to_heavy_compete_state);
  Keep(&g->time_to_exist_loss_state, v.time_to_exist_loss_state);
  Keep(&g->enable_new_active_probe, v.enable_new_active_probe);
  Keep(&g->enable_check_max_limit, v.enable_check_max_limit);
  Keep(&g->ploss_for_loss_gain_thresh, v.ploss_for_loss_gain_thresh);
  Keep(&g->rtt_history_thresh_ms, v.rtt_history_thresh_ms);
  Keep(&g->disorder_jitter_weight, v.disorder_jitter_weight);
  Keep(&g->check_max_decline_factor, v.check_max_decline_factor);
  // exlow_bandwidth.
  Keep(&g->enable_extreme_low_bandwidth_support,
       v.enable_extreme_low_bandwidth_support);
  Keep(&g->report_control_video_low_threshold,
       v.report_control_video_low_threshold);
  Keep(&g->report_control_audio_low_threshold,
       v.report_control_audio_low_threshold);
  Keep(&g->report_control_video_exlow_threshold,
       v.report_control_video_exlow_threshold);
  Keep(&g->report_control_audio_exlow_threshold,
       v.report_control_audio_exlow_threshold);
  Keep(&g->report_control_exlow_stop_report,
       v.report_control_exlow_stop_report);
  Keep(&g->report_control_audio_exlow_recover_threshold,
       v.report_control_audio_exlow_recover_threshold);
  Keep(&g->report_control_video_exlow_recover_threshold,
       v.report_control_video_exlow_recover_threshold);
  Keep(&g->tccfb_control_bandwidth_threshold,
       v.tccfb_control_bandwidth_threshold);
  Keep(&g->tccfb_control_interval_ms, v.tccfb_control_interval_ms);
  Keep(&g->tccfb_control_interval_factor, v.tccfb_control_interval_factor);
  // desired_bwa, net_quality_report, ntp_sync.
  Keep(&g->enable_desired_bwa, v.enable_desired_bwa);
  Keep(&g->enable_rate_calibration, v.enable_rate_calibration);
  Keep(&g->enable_distribute_extra_proportionally,
       v.enable_distribute_extra_proportionally);
  MergeBwaStrategySettings(v.bwa_settings, &g->bwa_settings);
  Keep(&g->enable_net_quality_report, v.enable_net_quality_report);
  Keep(&g->net_quality_report.enable_net_quality_report,
       v.net_quality_report_enable);
  Keep(&g->enable_bw_ratio_factor, v.enable_bw_ratio_factor);
  Keep(&g->enable_qoe_related, v.enable_qoe_related);
  Keep(&g->enable_cpu_usage, v.enable_cpu_usage);
  Keep(&g->enable_audio_dtx, v.enable_audio_dtx);
  Keep(&g->qos_rtt, v.qos_rtt);
  Keep(&g->qos_screen_rtt, v.qos_screen_rtt);
  Keep(&g->qos_loss, v.qos_loss);
  Keep(&g->qos_screen_loss, v.qos_screen_loss);
  Keep(&g->qos_bw_ratio, v.qos_bw_ratio);
  Keep(&g->qoe_rloss, v.qoe_rloss);
  Keep(&g->qoe_screen_rloss, v.qoe_screen_rloss);
  Keep(&g->qoe_video_stuck_ratio, v.qoe_video_stuck_ratio);
  Keep(&g->qoe_audio_stuck_ratio, v.qoe_audio_stuck_ratio);
  Keep(&g->qoe_screen_stuck_ratio, v.qoe_screen_stuck_ratio);
  Keep(&g->qoe_e2edly, v.qoe_e2edly);
  Keep(&g->qoe_e2edly_sharevideo, v.qoe_e2edly_sharevideo);
  Keep(&g->cpu_usage_threshold, v.cpu_usage_threshold);
  Keep(&g->bw_extreme_low_thresh, v.bw_extreme_low_thresh);
  Keep(&g->bw_low_thresh, v.bw_low_thresh);
  Keep(&g->bw_low_addtion, v.bw_low_addtion);
  Keep(&g->bw_share_region, v.bw_share_region);
  Keep(&g->bw_continuous_thresh, v.bw_continuous_thresh);
  Keep(&g->remote_ntp_sync_duration, v.remote_ntp_sync_duration);
  // History and frame statistics.
  Keep(&g->allow_history_frame_control, c.history.allow_history_frame_control);
  Keep(&g->allow_history_forward_send, c.history.allow_history_forward_send);
  Keep(&g->notallowsend_min_unacked_packets,
       c.history.notallowsend_min_unacked_packets);
  Keep(&g->pacerfree_forwardrtx, c.history.pacerfree_forwardrtx);
  Keep(&g->forwardrtx_limit_period_ms, c.history.forwardrtx_limit_period_ms);
  Keep(&g->frame_unactive_ms, c.history.frame_unactive_ms);
  Keep(&g->frame_statistic.enable, c.frame_statistic_enable);
  // FEC.
  Keep(&g->split_len, v.split_len);
  Keep(&g->split_loss, v.split_loss);
  Keep(&g->split_rtt, v.split_rtt);
  Keep(&g->more_fec_rtt, v.more_fec_rtt);
  Keep(&g->more_fec_burst, v.more_fec_burst);
  Keep(&g->more_fec_loss, v.more_fec_loss);
  Keep(&g->max_fec_rtt, v.max_fec_rtt);
  Keep(&g->max_fec_num, v.max_fec_num);
  Keep(&g->video_matrix_max_num, v.video_matrix_max_num);
  Keep(&g->video_fec_max_times, v.video_fec_max_times);
  Keep(&g->default_video_fec_num, v.default_video_fec_num);
  Keep(&g->default_key_fec_num, v.default_key_fec_num);
  Keep(&g->enable_fec_rate_min, v.enable_fec_rate_min);
  Keep(&g->share_max_video_fec_times, v.screen_fec_max_times);
  Keep(&g->fec_by_theory_enabled, v.fec_by_theory_enabled);
  Keep(&g->network_addtional_time_ms, v.network_addtional_time_ms);
  Keep(&g->max_fec_resend_time, v.max_fec_resend_time);
  Keep(&g->enable_fecstrategy_mlos, v.enable_fecstrategy_mlos);
  Keep(&g->enable_tcc_mlos, v.enable_tcc_mlos);
  Keep(&g->use_tcc_lossrate, v.use_tcc_lossrate);
  Keep(&g->enable_fec_nack, v.enable_fec_nack);
  // Audio values carried by both VNM and ANM: VNM first, ANM wins.
  Keep(&g->max_audio_fec_times, v.max_audio_fec_times);
  Keep(&g->max_audio_fec_times, c.anm.audio_fec_max_times);
  Keep(&g->audio_matrix_num, v.audio_matrix_num);
  Keep(&g->audio_matrix_num, c.anm.audio_matrix_max_num);
  Keep(&g->dtx_nack_max_delay_ms, v.dtx_nack_max_delay_ms);
  Keep(&g->dtx_nack_max_delay_ms, c.anm.audio_dtx_nack_delay_max_ms);
  Keep(&g->audio_resend_opt_retries, v.audio_resend_opt_retries);
  Keep(&g->audio_resend_opt_retries, c.anm.audio_resend_opt_retries);
  Keep(&g->default_audio_fec_num, v.default_audio_fec_num);
  Keep(&g->default_audio_fec_num, c.anm.audio_fec_default_num);
  // Screen share, RTCP, strategy.
  Keep(&g->share_packet_duration_ms, v.share_packet_duration_ms);
  Keep(&g->share_pli_handle_time_ms, v.share_pli_handle_time_ms);
  Keep(&g->share_max_nack_age_limit_ms, v.share_max_nack_age_limit_ms);
  Keep(&g->share_max_wait_for_pframe_ms, v.share_max_wait_for_pframe_ms);
  Keep(&g->share_max_wait_for_iframe_ms, v.share_max_wait_for_iframe_ms);
  Keep(&g->enable_content_type, v.enable_content_type);
  Keep(&g->enable_frame_sequence_range, v.enable_frame_sequence_range);
  Keep(&g->enable_xr_stream_bitrate_send, v.enable_xr_stream_bitrate_send);
  Keep(&g->enable_air_play_up_policy, v.enable_air_play_up_policy);
  Keep(&g->retran_mode_in_air_play, v.retran_mode_in_air_play);
  Keep(&g->pli_schedule_time_ms, v.pli_schedule_time_ms);
  // ltr.
  Keep(&g->pli_multi_factor, v.pli_multi_factor);
  Keep(&g->jb_request_ltr_multi_factor, v.jb_request_ltr_multi_factor);
  Keep(&g->jb_request_min_ltr_multi_factor, v.jb_request_min_ltr_multi_factor);
  Keep(&g->jb_request_max_threshold_ms, v.jb_request_max_threshold_ms);
  Keep(&g->remove_hist_before_ack_frame_n, v.remove_hist_before_ack_frame_n);
  ApplyLowDelay(v.ltr_low_delay, &g->low_delay_jb_param);
  // Pacer.
  Keep(&g->enable_pacer, v.pacer_enable);
  Keep(&g->enable_different_drop_threshold, v.enable_different_drop_threshold);
  Keep(&g->drop_threshold_delta_ms, v.drop_threshold_delta_ms);
  Keep(&g->pacer_enable_stream_pacing, v.pacer_enable_stream_pacing);
  Keep(&g->pacer_enable_feedback_control_for_share,
       v.pacer_enable_feedback_control_for_share);
  Keep(&g->pacer_enable_feedback_control_for_video,
       v.pacer_enable_feedback_control_for_video);
  Keep(&g->use_oldest_queue_to_control_media,
       v.use_oldest_queue_to_control_media);
  Keep(&g->pacer_delay, v.pacer_delay);
  Keep(&g->pacer_times, v.pacer_times);
  Keep(&g->pacer_unique_queue, v.pacer_unique_queue);
  Keep(&g->pacer_switch_mode, v.pacer_switch_mode);
  Keep(&g->pacer_buildup_underuse_ms, v.pacer_buildup_underuse_ms);
  Keep(&g->pacer_clear_buildup_overuse_cnt, v.pacer_clear_buildup_overuse_cnt);
  Keep(&g->screen_start_threshold, v.screen_start_threshold);
  Keep(&g->screen_stop_threshold, v.screen_stop_threshold);
  Keep(&g->video_start_threshold, v.video_start_threshold);
  Keep(&g->video_stop_threshold, v.video_stop_threshold);
  Keep(&g->enable_rtppad_for_padding, v.enable_rtppad_for_padding);
  Keep(&g->enable_p2p_rtppad_for_padding, v.enable_p2p_rtppad_for_padding);
  // Retransmission and reporting.
  Keep(&g->resend_max_times, v.resend_times);
  Keep(&g->video_resend_opt_retries, v.video_resend_opt_retries);
  Keep(&g->stop_nack_timer_ms, v.stop_nack_timer_ms);
  Keep(&g->disable_rtx_rtt, v.disable_rtx_rtt);
  Keep(&g->rtx_rtt_factor, v.rtx_rtt_factor);
  Keep(&g->rtx_first_rtt, v.rtx_first_rtt);
  Keep(&g->rtx_first_prot_times, v.rtx_first_prot_times);
  Keep(&g->audio_history_buffer_size, v.audio_history_buffer_size);
  Keep(&g->video_history_buffer_size, v.video_history_buffer_size);
  Keep(&g->screen_history_buffer_size, v.screen_history_buffer_size);
  Keep(&g->enable_erase_packet_after_ack, v.enable_erase_packet_after_ack);
  Keep(&g->bypass_decode_wait_ms, v.bypass_decode_wait_ms);
  Keep(&g->max_wait_for_pframe_ms, v.max_wait_for_pframe_ms);
  Keep(&g->max_wait_for_iframe_ms, v.max_wait_for_iframe_ms);
  Keep(&g->min_pli_handle_time_ms, v.min_pli_handle_time_ms);
  Keep(&g->min_pli_send_time_ms, v.min_pli_send_time_ms);
  Keep(&g->min_pli_extend_handle_bitrate, v.min_pli_extend_handle_bitrate);
  Keep(&g->enable_one_pli, v.one_pli_enabled);
  Keep(&g->enable_sp_pli, v.sp_pli_enabled);
  Keep(&g->audio_report_time_gap, v.audio_report_time_gap);
  Keep(&g->video_report_time_gap, v.video_report_time_gap);
  Keep(&g->video_nack_request_max_times, v.max_nack_request_times);
  Keep(&g->video_nack_interval_min_ms, v.min_nack_interval);
  Keep(&g->video_nack_max_age, v.video_nack_max_age);
  Keep(&g->video_nack_max_num, v.video_nack_max_num);
  Keep(&g->max_reordering_seq_num, v.max_reordering_seq_num);
  Keep(&g->enable_lowloss_adjust, v.enable_lowloss_adjust);
  Keep(&g->net_feedback_interval, v.net_feedback_interval);
  Keep(&g->video_stall_threshold, v.video_stall_threshold);
  Keep(&g->bwe_ignore_downlink_time, v.no_response_downlink_time);
  Keep(&g->enable_video_del_nack_list_on_dec,
       v.enable_video_del_nack_list_on_dec);
  Keep(&g->enable_update_jitter_no_dec_frame,
       v.enable_update_jitter_no_dec_frame);
  Keep(&g->jb_history_max_ms, v.jb_history_max_ms);
  Keep(&g->filter_repeat_resend, v.filter_repeat_resend);
  Keep(&g->transport_thread_priority, v.transport_thread_priority);
  Keep(&g->enable_waiting_continuous_pframes,
       v.enable_waiting_continuous_pframes);
  Keep(&g->enable_advanced_nack, v.enable_advanced_nack);
  // Receive buffer (the 16-bit record values widen without loss).
  Keep(&g->frame_buffer_accumulation_time_limit,
       v.frame_buffer_accumulation_time_limit);
  Keep(&g->packet_buffer_max_size, v.packet_buffer_max_size);
  Keep(&g->jb_ts_check_enabled, v.jb_ts_check_enabled);
  Keep(&g->min_target_delay, v.min_target_delay);
  Keep(&g->min_smooth_rloss_delay_ms, v.min_smooth_rloss_delay_ms);
  Keep(&g->enable_direct_jb, v.enable_direct_jb);
  Keep(&g->use_net_adaptive_buffer, v.use_net_adaptive_buffer);
  Keep(&g->bad_lossrate_thresh, v.bad_lossrate_thresh);
  Keep(&g->good_lossrate_thresh, v.good_lossrate_thresh);
  Keep(&g->good_network_count_thresh, v.good_network_count_thresh);
  Keep(&g->bad_network_min_target_delay, v.bad_network_min_target_delay);
  Keep(&g->good_network_min_target_delay, v.good_network_min_target_delay);
  Keep(&g->use_role_adaptive_buffer, v.use_role_adaptive_buffer);
  Keep(&g->audience_min_target_delay, v.audience_min_target_delay);
  Keep(&g->adaptive_buffer_when_muted_ms, v.adaptive_buffer_when_muted_ms);
  Keep(&g->adaptive_buffer_audience_min_delay,
       v.adaptive_buffer_audience_min_delay);
  // avsync.
  Keep(&g->reinit_min_delay_when_error, v.reinit_min_delay_when_error);
  Keep(&g->min_sync_delta_ms, v.min_sync_delta_ms);
  Keep(&g->max_sync_delta_delay_ms, v.max_sync_delta_delay_ms);
  Keep(&g->min_screen_sync_delta_ms, v.min_screen_sync_delta_ms);
  Keep(&g->max_screen_sync_delta_delay_ms, v.max_screen_sync_delta_delay_ms);
  Keep(&g->delay_audio_base_on_video, v.delay_audio_base_on_video);
  Keep(&g->enable_smooth_sync, v.enable_smooth_sync);
  Keep(&g->flv_sync_ratio, v.flv_sync_ratio);
  Keep(&g->enable_sync_monitor, v.enable_sync_monitor);
  Keep(&g->enable_sr_sync_monitor, v.enable_sr_sync_monitor);
  Keep(&g->quick_av_sync_mode, v.quick_av_sync_mode);
  Keep(&g->quick_av_sync_interval, v.quick_av_sync_interval);
  Keep(&g->quick_av_sync_filter_num, v.quick_av_sync_filter_num);
  Keep(&g->quick_av_sync_big_diff_ms, v.quick_av_sync_big_diff_ms);
  // smooth_render, delay_render, congestion, low_delay.
  Keep(&g->enable_smooth_render, v.enable_smooth_render);
  Keep(&g->stall_threshold, v.stall_threshold);
  Keep(&g->max_smooth_delay, v.max_smooth_delay);
  Keep(&g->smooth_ratio, v.smooth_ratio);
  Keep(&g->smooth_threshold, v.smooth_threshold);
  Keep(&g->smooth_win_size, v.smooth_win_size);
  Keep(&g->enable_delayed_frames_render, v.enable_delayed_frames_render);
  Keep(&g->delayed_frame_render_interval, v.delayed_frame_render_interval);
  Keep(&g->max_allowed_frame_delay, v.max_allowed_frame_delay);
  Keep(&g->enable_change_frames_interval, v.enable_change_frames_interval);
  Keep(&g->enable_skip_frames, v.enable_skip_frames);
  Keep(&g->enable_drop_frames, v.enable_drop_frames);
  Keep(&g->skip_frame_min_delay, v.skip_frame_min_delay);
  Keep(&g->min_frame_interval_factor, v.min_frame_interval_factor);
  Keep(&g->enable_low_delay_jitter_mode, v.enable_low_delay_jitter_mode);
  Keep(&g->share_disable_low_delay_jitter_mode,
       v.share_disable_low_delay_jitter_mode);
  ApplyLowDelay(v.low_delay, &g->low_delay);
  ApplyDelayEstimator(v.video_delay_estimator, &g->video_frame_delay);
  ApplyDelayEstimator(v.screen_delay_estimator, &g->screen_frame_delay);
  ApplyFlexibleRender(v.video_flexible_render, v.video_enable_close_av_sync,
                      &g->video_flexible_render);
  ApplyFlexibleRender(v.screen_flexible_render, v.screen_enable_close_av_sync,
                      &g->screen_flexible_render);
  Keep(&g->enable_skip_bframe, v.enable_skip_bframe);
  // engine_network p2p values.
  CopyOptional(&g->p2p_enable_pacer, c.p2p.p2p_enable_pacer);
  CopyOptional(&g->p2p_max_retransmit_ratio, c.p2p.p2p_max_retransmit_ratio);
  CopyOptional(&g->reserved_9, c.p2p.unused_a);
  CopyOptional(&g->reserved_10, c.p2p.unused_b);
  Keep(&g->p2p_share_max_wait_for_pframe_ms,
       c.p2p.p2p_share_max_wait_for_pframe_ms);
  Keep(&g->p2p_share_max_wait_for_iframe_ms,
       c.p2p.p2p_share_max_wait_for_iframe_ms);
  Keep(&g->is_allow_pacer_oversend, c.p2p.is_allow_pacer_oversend);
  Keep(&g->p2p_pacer_over_send_rtt_threshold,
       c.p2p.p2p_pacer_over_send_rtt_threshold);
  Keep(&g->p2p_pacer_over_send_loss_threshold,
       c.p2p.p2p_pacer_over_send_loss_threshold);
  Keep(&g->p2p_pacer_over_send_min_interval_sec,
       c.p2p.p2p_pacer_over_send_min_interval_sec);
  Keep(&g->p2p_pacer_over_send_max_interval_sec,
       c.p2p.p2p_pacer_over_send_max_interval_sec);
  Keep(&g->p2p_pacer_over_send_rtt_continous_threshold,
       c.p2p.p2p_pacer_over_send_rtt_continous_threshold);
  Keep(&g->enable_logging_into_file, c.log.enable_logging_into_file);
  Keep(&g->nimbra_frame_descriptor_enable, c.vpm.frame_descriptor_enable);
  Keep(&g->nimbra_frame_descriptor_with_sequence_number,
       c.vpm.frame_descriptor_with_sequence_number);
  Keep(&g->frame_marking_extension_enable, c.vpm.frame_marking_enable);
}

// A configured slowest preset: "fast", "medium", "slow" or the enumerator
// names; any other text is the fastest preset.
int32_t SlowestPresetFromName(const std::string& name) {
  if (name == "medium" || name == "kEncoderPresetMedium")
    return 1;
  if (name == "slow" || name == "kEncoderPresetSlow")
    return 2;
  return 0;
}

std::optional<int32_t> SlowestPreset(const std::optional<std::string>& name) {
  if (!name)
    return std::nullopt;
  return SlowestPresetFromName(*name);
}

std::optional<uint8_t> LowOctet(const std::optional<int32_t>& value) {
  if (!value)
    return std::nullopt;
  return static_cast<uint8_t>(*value & 0xFF);
}

// What the codec analysis and its candidate lists read.
void ApplyCodecSelection(const NBREngineConfigure& c,
                         NBRCodecSelectionSettings* s) {
  const NBRVideoCodecConfig& v = c.codec;
  Keep(&s->dynamic_codec_selection, v.dynamic_codec_selection);
  Keep(&s->encoder_failure_tracking, v.encoder_failure_tracking);
  Keep(&s->roi, v.roi_enable);
  Keep(&s->hw_for_roi, v.roi_hw_enc);
  CopyOptional(&s->hw_encoding, v.hw_encoder_enable);
  CopyOptional(&s->screen_cast_hw, v.hw_enc_on_screen_cast);
  CopyOptional(&s->h264_sw_hp, v.h264_enable_h264_sw_hp);
  CopyOptional(&s->h264_hw, v.h264_hw_enc_enable);
  CopyOptional(&s->h264_qsv, v.h264_hw_enc_enable_intel);
  CopyOptional(&s->vexovc1_qsv, v.vexovc1_hw_enc_enable_intel);
  CopyOptional(&s->h264_hw_hp, v.h264_hw_enc_enable_hp);
  CopyOptional(&s->vexovc0, v.h264_vexovc0_enable);
  CopyOptional(&s->x264, v.h264_enable_x264);
  CopyOptional(&s->vexovc1_sw, v.vexovc1_sw_enc_enable);
  CopyOptional(&s->vexovc1_hw, v.vexovc1_hw_enc_enable);
  CopyOptional(&s->screen_vexovc1scc, v.vexovc1scc_enable);
  CopyOptional(&s->screen_vexovc1_sw, v.vexovc1_sw_enc_scc_enable);
  CopyOptional(&s->screen_vexovc1_hw, v.vexovc1_hw_enc_on_scc);
  CopyOptional(&s->screen_h264_hw, v.h264_hw_enc_on_scc);
  CopyOptional(&s->screen_video_vexovc1scc, v.vexovc1scc_video_content_enable);
  CopyOptional(&s->screen_video_vexovc1_sw,
               v.vexovc1_sw_enc_on_screen_video_enable);
  CopyOptional(&s->screen_video_vexovc1_hw,
               v.vexovc1_hw_enc_on_screen_video_enable);
  CopyOptional(&s->screen_video_h264_hw, v.h264_hw_enc_on_screen_video_enable);
  s->openh264_slowest_preset = SlowestPreset(v.openh264_slowest_preset);
  s->x264_slowest_preset = SlowestPreset(v.x264_slowest_preset);
  s->vexovc0_slowest_preset = SlowestPreset(v.vexovc0_slowest_preset);
  s->vexovc1_slowest_preset = SlowestPreset(v.vexovc1_slowest_preset);
  s->temporal_layer_num = LowOctet(v.temporal_layer_num);
  s->temporal_layer_num_scc = LowOctet(v.temporal_layer_num_scc);
  s->temporal_layer_num_screen_video =
      LowOctet(v.temporal_layer_num_screen_video);
  s->temporal_layer_num_p2p = LowOctet(v.temporal_layer_num_p2p);
  CopyOptional(&s->vexovc1scc_temporal_layer_num,
               v.vexovc1scc_temporal_layer_num);
  s->default_impl_recommendation.reset();
  s->default_engine_recommendation.reset();
  if (v.recommended_impl) {
    const std::string& impl = *v.recommended_impl;
    const uint8_t engine = impl == "OpenH264"     ? 2
                           : impl == "x264"       ? 3
                           : impl == "Vexovc1Enc" ? 11
                                                  : 0;
    if (engine != 0) {
      s->default_impl_recommendation = 1;
      s->default_engine_recommendation = engine;
    }
  }
  CopyOptional(&s->first_layer_aux_mode, v.first_layer_aux_mode);
  s->dynamic_codec_params = false;
  s->codec_priority_list.clear();
  if (c.vpm.video_send_dynamic_codec_params) {
    const DynamicCodecParams& params = *c.vpm.video_send_dynamic_codec_params;
    s->dynamic_codec_params = params.enable;
    for (const CodecPriorityEntry& entry : params.codec_priority_list) {
      NBRCodecPriorityRow row;
      row.codec = entry.codec;
      row.codec_preset = entry.codec_preset;
      row.min_pixels = static_cast<uint32_t>(entry.min_pixels);
      row.max_pixels = static_cast<uint32_t>(entry.max_pixels);
      s->codec_priority_list.push_back(std::move(row));
    }
  }
}

// What the quality analyses of the pre-analysis node read.
void ApplyQualityAnalyses(const NBREngineConfigure& c, NBRVideoSettings* s) {
  const NBRVpmConfig& v = c.vpm;
  if (v.VideoQuality)
    s->VideoQuality = v.VideoQuality;
  s->ScreenVideoQuality = v.ScreenVideoQuality;
  CopyOptionalWhenSet(&s->camera_grades, v.camera);
  CopyOptionalWhenSet(&s->simulcast_grades, v.simulast);
  CopyOptionalWhenSet(&s->screen_share_grades, v.screen_share);
  CopyOptionalWhenSet(&s->screen_cast_grades, v.screen_cast);
  CopyOptionalWhenSet(&s->screen_cast_p2p_grades, v.screen_cast_p2p);
  Keep(&s->framerate_factor, v.AjustmentRate);
  Keep(&s->min_framerate, v.MinFR);
  Keep(&s->overuse_detector_enable, v.EnableOveruseDetector);
  Keep(&s->overuse_check_interval_ms, v.CpuDetectIntervalMs);
  Keep(&s->scaler_sampling_period_ms, v.ScalerSamplingPeriodMs);
  CopyOptional(&s->encoder_min_qp, c.rc.MinQp);
  CopyOptional(&s->encoder_max_qp, c.rc.MaxQp);
  CopyOptional(&s->scc_min_qp, c.rc.SccMinQp);
  CopyOptional(&s->scc_max_qp, c.rc.SccMaxQp);
  CopyOptional(&s->scc_default_qp, c.rc.SccDefaultQp);
  Keep(&s->perf_manager_enable, c.perf_manager.enable);
  s->has_codec_resolution_qp =
      v.video_send_dynamic_codec_params.has_value() &&
      !v.video_send_dynamic_codec_params->codec_resoluion_qp.empty();
  Keep(&s->ScreenQuality, v.ScreenQuality);
  Keep(&s->ScreenPerf, v.ScreenPerf);
  CopyOptional(&s->SQProcessPeriodMs, v.SQProcessPeriodMs);
  CopyOptional(&s->SQMidFps, v.SQMidFps);
  CopyOptional(&s->SQQpIncStep, v.SQQpIncStep);
  CopyOptional(&s->SQQpDecStep, v.SQQpDecStep);
  CopyOptional(&s->SQMinFps, v.SQMinFps);
  CopyOptional(&s->SQQpIncThreshold, v.SQQpIncThreshold);
  s->screen_quality_scaler.interval_ms = v.sqs_interval_ms;
  s->screen_quality_scaler.qp_high = v.sqs_qp_high;
  s->screen_quality_scaler.qp_low_windows = v.sqs_qp_low_windows;
  Keep(&s->screen_auto_p2p_off, v.screen_auto_enable);
  Keep(&s->screen_auto_p2p_on, v.screen_auto_p2p_enable);
  Keep(&s->screen_auto_interval_ms, v.screen_auto_interval_ms);
  Keep(&s->screen_auto_screen_threshold_fps,
       v.screen_auto_screen_threshold_fps);
  Keep(&s->screen_auto_video_threshold_fps, v.screen_auto_video_threshold_fps);
  Keep(&s->screen_auto_min_enc_fps, v.screen_auto_min_enc_fps);
  Keep(&s->screen_auto_p2p_min_enc_fps, v.screen_auto_p2p_min_enc_fps);
  Keep(&s->screen_auto_share_resolution_adaption,
       v.screen_auto_share_resolution_adaption);
  Keep(&s->screen_auto_cast_resolution_adaption,
       v.screen_auto_cast_resolution_adaption);
  Keep(&s->screen_auto_share_fps_callback, v.screen_auto_share_fps_callback);
  Keep(&s->screen_auto_cast_fps_callback, v.screen_auto_cast_fps_callback);
}

// The VPM, codec and p2p values that land in NBRVideoSettings.
void ApplyBitrateAnalysis(const NBREngineConfigure& c,
                          NBRBitrateAnalysisSettings* b) {
  b->on_demand_enable = c.ondemand.enable;
  b->on_demand_default = c.ondemand.default_value;
  const NBRSimFallbackConfig& f = c.simfallback;
  if (f.force_enable || f.dn_bwe_ms || f.up_bwe_ms || f.bwe_frames ||
      f.threshold || f.resume_buffer || f.adjust_interval || f.start_wait) {
    b->simfallback = std::make_shared<const NBRSimFallbackConfig>(f);
  } else {
    b->simfallback.reset();
  }
  b->profile_factor_live = c.rc.profile_ratio_live;
  b->profile_factor_game = c.rc.profile_ratio_game;
  b->profile_factor_cloud_game = c.rc.profile_ratio_cloudgame;
  if (c.rc.auto_bitrate) {
    b->auto_bitrate = std::make_shared<
        const std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>>>(
        *c.rc.auto_bitrate);
  } else {
    b->auto_bitrate.reset();
  }
  if (c.vpm.video_send_dynamic_codec_params) {
    b->dynamic_codec_params = std::make_shared<const DynamicCodecParams>(
        *c.vpm.video_send_dynamic_codec_params);
  } else {
    b->dynamic_codec_params.reset();
  }
  auto vc1 = c.vpm.video_rcqualitymode_config.find("vexovc1");
  if (vc1 != c.vpm.video_rcqualitymode_config.end()) {
    b->rc_quality_mode_vexovc1 =
        std::make_shared<const RcQualityModeEntry>(vc1->second);
  } else {
    b->rc_quality_mode_vexovc1.reset();
  }
}

void ApplyVideo(const NBREngineConfigure& c, NBRVideoSettings* s) {
  const NBRVpmConfig& v = c.vpm;
  ApplyBitrateAnalysis(c, &s->bitrate_analysis);
  CopyOptional(&s->p2p_enable_bitrate_adjuster,
               c.p2p.p2p_enable_bitrate_adjuster);
  CopyOptional(&s->p2p_enable_drop_duplicate, c.p2p.p2p_enable_drop_duplicate);
  CopyOptional(&s->max_encode_bits_for_p2p, c.p2p.max_encode_bits_for_p2p);
  CopyOptional(&s->max_encode_bits_for_relay, c.p2p.max_encode_bits_for_relay);
  CopyOptional(&s->max_encode_fps_for_p2p, c.p2p.max_encode_fps_for_p2p);
  CopyOptional(&s->max_encode_fps_for_relay, c.p2p.max_encode_fps_for_relay);
  Keep(&s->hw_encode_min_dimension, c.codec.hw_encode_min_dimension);
  s->encode_thread_priority = c.codec.encode_thread_priority.value_or(-100);
  CopyOptional(&s->slow_max_pixels, c.codec.slow_max_pixels);
  CopyOptional(&s->medium_max_pixels, c.codec.medium_max_pixels);
  CopyOptional(&s->fast_max_pixels, c.codec.fast_max_pixels);
  Keep(&s->enable_auto_svc_based_on_receiver_count,
       c.codec.svc_encoder_dynamic_change);
  Keep(&s->enable_auto_svc_based_on_target_framerate,
       c.codec.enable_auto_svc_based_on_target_framerate);
  Keep(&s->base_layer_min_framerate, c.codec.base_layer_min_framerate);
  Keep(&s->enable_fps_callback, v.enable_fps_callback);
  Keep(&s->enable_resolution_callback, v.enable_resolution_callback);
  Keep(&s->min_resolution_request_interval, v.min_resolution_request_interval);
  Keep(&s->min_fps_request_interval, v.min_fps_request_interval);
  Keep(&s->enable_filter_by_pacer, v.enable_filter_by_pacer);
  Keep(&s->delay_rtt_multiplyer, v.delay_rtt_multiplyer);
  Keep(&s->video_key_frame_request_interval_ms,
       v.video_key_frame_request_interval_ms);
  CopyOptional(&s->sim0MaxResRatio, c.videoEncCfg.sim0MaxResRatio);
  CopyOptional(&s->sim0maxEncKbps, c.videoEncCfg.sim0maxEncKbps);
  CopyOptional(&s->sim0maxEncFps, c.videoEncCfg.sim0maxEncFps);
  CopyOptional(&s->sim1MaxResRatio, c.videoEncCfg.sim1MaxResRatio);
  CopyOptional(&s->sim1maxEncKbps, c.videoEncCfg.sim1maxEncKbps);
  CopyOptional(&s->sim1maxEncFps, c.videoEncCfg.sim1maxEncFps);
  Keep(&s->enable_adapt, v.enable_adapt);
  Keep(&s->low_bitrate, v.low_bitrate);
  Keep(&s->origin_height, v.origin_height);
  Keep(&s->origin_width, v.origin_width);
  Keep(&s->enc_height, v.enc_height);
  Keep(&s->enc_width, v.enc_width);
  Keep(&s->time_span, v.time_span);
  Keep(&s->QualityScaler, v.QualityScaler);
  Keep(&s->AdjustingByBR, v.AdjustingByBR);
  Keep(&s->EnableSrcCallback, v.EnableSrcCallback);
  Keep(&s->ScalerQpMax, v.ScalerQpMax);
  Keep(&s->ScalerQpMin, v.ScalerQpMin);
  Keep(&s->QualityMaxBitrate, v.QualityMaxBitrate);
  Keep(&s->EncUsageLow, v.EncUsageLow);
  Keep(&s->EncUsageHigh, v.EncUsageHigh);
  Keep(&s->EncUsageHighRatio, v.EncUsageHighRatio);
  Keep(&s->MonitorFrameDiff, v.MonitorFrameDiff);
  Keep(&s->QualityModeMaxFr, v.QualityModeMaxFr);
  Keep(&s->QualityModeMinFr, v.QualityModeMinFr);
  if (v.QualityMode) {
    static const char* const kQualityModes[] = {"Balance", "Res", "FR", "Gear"};
    for (int32_t mode = 0; mode < 4; ++mode) {
      if (*v.QualityMode == kQualityModes[mode])
        s->QualityMode = mode;
    }
  }
  s->psnr = c.psnr;
  s->screen_psnr = c.screen_psnr;
  Keep(&s->apiQualityModeUseGear, v.apiQualityModeUseGear);
  Keep(&s->AvgDelayOverflowRate, v.AvgDelayOverflowRate);
  Keep(&s->MaxDelayOverflowRate, v.MaxDelayOverflowRate);
  Keep(&s->DowngradeOverflowRate, v.DowngradeOverflowRate);
  Keep(&s->BRDeclineRate, v.BRDeclineRate);
  Keep(&s->MinFRThreholdViscous, v.MinFRThreholdViscous);
  Keep(&s->ResSuccUpgradeThrehold, v.ResSuccUpgradeThrehold);
  Keep(&s->BrSuccUpgradeThreshold, v.BrSuccUpgradeThreshold);
  Keep(&s->DiffCodecCost, v.DiffCodecCost);
  Keep(&s->DiffPresetCost, v.DiffPresetCost);
  Keep(&s->SamePresetCost, v.SamePresetCost);
  Keep(&s->GearAdjustRes, v.GearAdjustRes);
  Keep(&s->AllowHwEncUseGear, v.AllowHwEncUseGear);
  Keep(&s->enable_cpu_usage, c.perf_manager.enable_cpu_usage);
  Keep(&s->low_cpu_threshold, c.perf_manager.low_cpu_threshold);
  Keep(&s->high_cpu_threshold, c.perf_manager.high_cpu_threshold);
  Keep(&s->cpu_overload_threshold_ms, c.perf_manager.cpu_overload_threshold_ms);
  Keep(&s->cpu_underload_threshold_ms,
       c.perf_manager.cpu_underload_threshold_ms);
  Keep(&s->sim_downgrade_min_pixels, c.perf_manager.sim_downgrade_min_pixels);
  CopyOptional(&s->ResponsePLIs, v.ResponsePLIs);
  Keep(&s->p2p_enable_framerate_control, v.p2p_enable_framerate_control);
  s->screen_quality_scaler.enable = v.sqs_enable.has_value()
                                        ? std::optional<int32_t>(*v.sqs_enable)
                                        : std::nullopt;
  s->screen_quality_scaler.qp_low = v.sqs_qp_low;
  s->screen_quality_scaler.qp_high_windows = v.sqs_qp_high_windows;
  s->screen_quality_scaler.min_fps = v.sqs_min_fps;
  Keep(&s->video_to_i420_before_scale, v.video_to_i420_before_scale);
  Keep(&s->video_scale_filter, v.video_scale_filter);
  s->delay_init_encoder = v.delay_init_encoder.value_or(false);
  Keep(&s->subscribers, v.subscribers);
  Keep(&s->bitrate_for_share, v.bitrate_for_share);
  Keep(&s->bitrate_for_video, v.bitrate_for_video);
  Keep(&s->framerate, v.framerate);
  Keep(&s->high_percentage, v.high_percentage);
  // Simulcast performance control ("simPerf"): the perf fallback switch
  // that selects the simulcast quality analysis, the encode pixel budget
  // (switch, integer and float parameter) and the minimum time between
  // closing a layer and reopening one (its grade map and the performance
  // manager switch are the quality analyses').
  Keep(&s->simulcast_analysis, c.simPerf.dynamicPerfEnable);
  Keep(&s->pixel_budget_enable, c.simPerf.staticPerfEnable);
  Keep(&s->pixel_budget_bitrate, c.simPerf.maxEncDelay);
  Keep(&s->pixel_budget_factor, c.simPerf.curveStdRatio);
  Keep(&s->min_reactivation_interval_s, c.simPerf.reactivationIntervalSec);
  if (c.enc_special.adaptiveref_enable)
    s->enc_adaptiveref_enable = *c.enc_special.adaptiveref_enable;
  ApplyCodecSelection(c, &s->codec_selection);
  ApplyQualityAnalyses(c, s);
  // Target codecs: the change marker is raised on a change, never cleared.
  const uint8_t video_codec = VideoCodecIdFromName(c.targetCodec);
  if (video_codec != s->video_codec_id) {
    s->video_codec_id = video_codec;
    s->codec_changed = 1;
  }
  const uint8_t screen_codec = VideoCodecIdFromName(c.targetScreenCodec);
  if (screen_codec != s->screen_codec_id) {
    s->screen_codec_id = screen_codec;
    s->codec_changed = 1;
  }
}

// The network keys whose rules live in NBRGlobalConfig::ApplyNetworkKeys.
// The decode configuration of the receive side ("engine_videocodec" and
// the decoder special configuration) and the external-stream decode
// options. Absent values keep what the record had.
void ApplyVideoDecode(const NBREngineConfigure& c, NBRVideoRecvSettings* r) {
  const NBRVideoCodecConfig& v = c.codec;
  NBRVideoRecvSettings::Decode& d = r->decode;
  if (v.h264_hw_dec_enable)
    d.h264_hw_permission = *v.h264_hw_dec_enable;
  if (v.h264_hw_dec_enable_egl_lock)
    d.hw_option_first = *v.h264_hw_dec_enable_egl_lock;
  if (v.vexovc1_hw_dec_enable)
    d.vexovc1_hw_permission = *v.vexovc1_hw_dec_enable;
  if (v.vexovc1_hw_dec_enable_egl_lock)
    d.hw_option_second = *v.vexovc1_hw_dec_enable_egl_lock;
  if (v.vexovc1_sw_dec_enable)
    d.vexovc1_own_sw_decoder = *v.vexovc1_sw_dec_enable;
  if (v.vexovc1_sw_dec_enable_ffmpeg)
    d.vexovc1_ffmpeg_decoding = *v.vexovc1_sw_dec_enable_ffmpeg;
  if (v.vexovc1_enable_changecodec)
    d.change_codec = *v.vexovc1_enable_changecodec;
  if (v.h264_dec_threads)
    d.h264_threads = *v.h264_dec_threads;
  if (v.vexovc1_dec_threads)
    d.vexovc1_threads = *v.vexovc1_dec_threads;
  if (v.vexovc1scc_dec_threads)
    d.vexovc1scc_threads = *v.vexovc1scc_dec_threads;
  d.hw_min_dimension = static_cast<uint32_t>(
      std::max(0, v.hw_decode_min_dimension.value_or(64)));
  Keep(&d.hw_max_aspect_ratio, v.hw_decode_max_aspect_ratio);
  Keep(&d.hw_min_aspect_ratio, v.hw_decode_min_aspect_ratio);
  if (v.hw_decode_smooth_output)
    d.hook2_value = *v.hw_decode_smooth_output;
  if (v.hw_decode_yuv_output)
    d.hook3_value = *v.hw_decode_yuv_output;
  Keep(&d.keep_hardware_on_restart, v.disable_hwdec_fallback);
  if (v.decode_thread_priority && *v.decode_thread_priority >= 0 &&
      *v.decode_thread_priority <= 5) {
    d.decode_thread_priority = *v.decode_thread_priority;
  }
  const NBRDecoderSpecialConfig& special = c.dec_special;
  Keep(&d.disable_hw_d3dx, special.disable_hw_d3dx);
  Keep(&d.disable_vexovc1_hw_d3dx, special.disable_vexovc1_hw_d3dx);
  if (special.max_allowed_cache_frames &&
      *special.max_allowed_cache_frames >= 0)
    d.max_allowed_cache_frames =
        static_cast<uint32_t>(*special.max_allowed_cache_frames);
  if (special.sleep_time_in_decoder_idle &&
      *special.sleep_time_in_decoder_idle >= 0) {
    d.idle_sleep_ms =
        static_cast<uint32_t>(*special.sleep_time_in_decoder_idle);
  }
  Keep(&d.bframe_check, c.vpm.enable_bframe_decode);
  if (c.bg_stop_dec)
    d.background_stop_decoding = *c.bg_stop_dec;
  if (!c.targetCodec.empty())
    d.codec_type = VideoCodecTypeFromName(c.targetCodec.c_str());

  NBRVideoRecvSettings::ExtStreamDecode& e = r->ext_stream;
  if (v.h264_hw_dec_enable)
    e.h264_hw_permission = *v.h264_hw_dec_enable;
  if (v.vexovc1_hw_dec_enable)
    e.vexovc1_hw_permission = *v.vexovc1_hw_dec_enable;
  if (v.h264_hw_dec_enable_egl_lock)
    e.hw_option_first = *v.h264_hw_dec_enable_egl_lock;
  if (v.vexovc1_hw_dec_enable_egl_lock)
    e.hw_option_second = *v.vexovc1_hw_dec_enable_egl_lock;
  if (c.bg_stop_dec)
    e.background_stop_decoding = *c.bg_stop_dec;
  e.codec_type = d.codec_type;
}

NBRNetworkConfigKeys NetworkKeys(const NBREngineConfigure& c) {
  static const char* const kPriorityNames[] = {
      "audio", "audio_retrans", "audio_fec",
      "video", "video_retrans", "video_fec",
      "share", "share_retrans", "share_fec"};
  const NBRVnmConfig& v = c.vnm;
  NBRNetworkConfigKeys keys;
  auto flag = [](const std::optional<bool>& value) {
    return value ? std::optional<uint8_t>(*value ? 1 : 0) : std::nullopt;
  };
  keys.enable_lossbwe = flag(v.enable_lossbwe);
  keys.enable_delaybwe = flag(v.enable_delaybwe);
  keys.enable_congestion_report = flag(v.enable_congestion_report);
  keys.audio_video_passratio_thresh = v.audio_video_passratio_thresh;
  keys.audio_only_passratio_thresh = v.audio_only_passratio_thresh;
  keys.enable_netest = flag(v.enable_netest);
  keys.enable_losskeep = flag(v.enable_losskeep);
  keys.inbandwidth_enabled = flag(v.inbandwidth_enabled);
  keys.disable_nack_in_white_box_test = flag(v.disable_nack_in_white_box_test);
  keys.enable_support_low_bandwidth = flag(v.enable_support_low_bandwidth);
  keys.tcc_min_bwe = v.tcc_min_bwe;
  keys.tcc_max_bwe = v.tcc_max_bwe;
  keys.enable_ltr = flag(v.enable_ltr);
  for (const auto& entry : v.send_priority) {
    if (entry.first >= 0 && entry.first < 9)
      keys.send_priority[kPriorityNames[entry.first]] = entry.second;
  }
  return keys;
}

}  // namespace config_apply

int32_t AudioCodecIdFromName(const std::string& name) {
  return audio_codec_id_from_name(name);
}

void NBREngineConfigure::ApplyAnmToGlobalConfig(
    NBRGlobalContext* context) const {
  if (context == nullptr)
    return;
  const int32_t codec =
      AudioCodecIdFromName(anm.default_audio_codec.value_or("opus"));
  std::unique_lock<std::shared_mutex> lock(context->config().lock());
  context->audio_send_settings().audio_codec_id = codec;

  // The jitter-buffer values: each audio jitter buffer node copies them at
  // its configuration and on a configuration update. A value the text does
  // not carry stays as it is.
  using config_apply::Keep;
  NBRGlobalConfig& g = context->config();
  AudioJitterBufferConfig& jb = g.audio_jitter_buffer;
  Keep(&jb.max_packets_in_buffer, anm.maxpacket);
  Keep(&g.audio_max_delay_ms, anm.maxdelay);
  Keep(&jb.buffer_level, anm.buffer_level);
  Keep(&jb.audio_stall_threshold_ms, anm.audio_stall_thresh);
  Keep(&jb.buffer_level_range, anm.buffer_level_range);
  Keep(&jb.enable_adapt_scale, anm.enable_adapt_scale);
  Keep(&g.jb_min_delay_ms, anm.jb_min_delay_ms);
  Keep(&g.jb_screen_audio_min_delay_ms, anm.jb_screen_audio_min_delay_ms);
  Keep(&jb.jb_share_dtx_constraint_avsync, anm.jb_share_dtx_constraint_avsync);
  Keep(&jb.jb_not_stretch_in_dtx_cng, anm.jb_not_stretch_in_dtx_cng);
  Keep(&jb.jb_rm_duplicates, anm.jb_rm_duplicates);
  Keep(&jb.jb_optimized_peak, anm.jb_optimized_peak);
  Keep(&jb.jb_cover_high_jitter_ms, anm.jb_cover_high_jitter_ms);
  Keep(&jb.jb_disorder_hist, anm.jb_disorder_hist);
  Keep(&jb.min_declined_interval_ms, anm.min_declined_interval_ms);
  Keep(&jb.jb_peak_ignore_reordered, anm.jb_peak_ignore_reordered);
  Keep(&jb.enable_rtx_handling, anm.enable_rtx_handling);
  // Ms units are on by default while adaptive time scaling is.
  Keep(&jb.enable_target_level_unit_ms, anm.enable_target_level_unit_ms);
  if (jb.enable_adapt_scale)
    jb.enable_target_level_unit_ms =
        anm.enable_target_level_unit_ms.value_or(true);
  Keep(&jb.enable_multi_check_peak, anm.enable_multi_check_peak);
  Keep(&jb.peak_min_peak_hold_ms_level0, anm.peak_min_peak_hold_ms_level0);
  Keep(&jb.peak_max_peak_hold_ms_level0, anm.peak_max_peak_hold_ms_level0);
  Keep(&jb.peak_max_peak_height_ms_level0, anm.peak_max_peak_height_ms_level0);
  Keep(&jb.peak_min_peak_hold_ms_level1, anm.peak_min_peak_hold_ms_level1);
  Keep(&jb.peak_max_peak_hold_ms_level1, anm.peak_max_peak_hold_ms_level1);
  Keep(&jb.peak_max_peak_height_ms_level1, anm.peak_max_peak_height_ms_level1);
  Keep(&jb.peak_min_peak_hold_ms_level2, anm.peak_min_peak_hold_ms_level2);
  Keep(&jb.peak_max_peak_hold_ms_level2, anm.peak_max_peak_hold_ms_level2);
  Keep(&jb.peak_max_peak_height_ms_level2, anm.peak_max_peak_height_ms_level2);
  Keep(&jb.enable_quick_respond_histogram, anm.enable_quick_respond_histogram);
  Keep(&jb.quick_respond_histogram_version,
       anm.quick_respond_histogram_version);
  Keep(&jb.quick_respond_up_alpha, anm.quick_respond_up_alpha);
  Keep(&jb.quick_respond_up_alpha_default, anm.quick_respond_up_alpha_default);
  Keep(&jb.qr_adaptive_min_packets_current_delay,
       anm.qr_adaptive_min_packets_current_delay);
  Keep(&jb.qr_adaptive_max_packets_current_delay,
       anm.qr_adaptive_max_packets_current_delay);
  Keep(&jb.qr_adaptive_min_packets_current_iat,
       anm.qr_adaptive_min_packets_current_iat);
  Keep(&jb.qr_adaptive_max_packets_current_iat,
       anm.qr_adaptive_max_packets_current_iat);
  Keep(&jb.nack_threshold_packets, anm.nack_threshold_packets);
  Keep(&jb.audio_nack_mode, anm.audio_nack_mode);
  Keep(&jb.plc_hold_ms, anm.plc_hold_ms);
  Keep(&jb.plc_min_delay_ms, anm.plc_min_delay_ms);
  Keep(&jb.max_plc_fb_consecutive_num, anm.max_plc_fb_consecutive_num);
  Keep(&jb.disable_neteq_flush, anm.disable_neteq_flush);
  Keep(&jb.limit_probability, anm.limit_probability);
  Keep(&jb.max_history_ms, anm.max_history_ms);
  Keep(&jb.max_nack_request_times, anm.max_nack_request_times);
  Keep(&jb.enable_jb_hold_in_dtx, anm.enable_jb_hold_in_dtx);
  Keep(&jb.force_play_threshold_ms, anm.force_play_threshold_ms);
  Keep(&jb.jb_adapt_aging, anm.jb_adapt_aging);
  Keep(&jb.local_audio_lt_mute_ms, anm.local_audio_lt_mute_ms);
  Keep(&jb.rm_duplicates_gain_ms, anm.rm_duplicates_gain_ms);
  Keep(&jb.max_span_delay_ms, anm.max_span_delay_ms);
  Keep(&jb.outlier_index_threshold, anm.outlier_index_threshold);
  Keep(&jb.adapt_reordered_hist_pct, anm.adapt_reordered_hist_pct);
  Keep(&jb.new_iat_calculation, anm.new_iat_calculation);
  Keep(&jb.level_shift_threshold, anm.level_shift_threshold);
  Keep(&jb.delay_opt_when_no_mute, anm.delay_opt_when_no_mute);
}

void NBREngineConfigure::ApplyAudioToGlobalConfig(
    NBRGlobalContext* context) const {
  if (context == nullptr)
    return;
  ApplyAnmToGlobalConfig(context);
  std::unique_lock<std::shared_mutex> lock(context->config().lock());
  NBRGlobalConfig& g = context->config();
  config_apply::Keep(&g.max_audio_fec_times, vnm.max_audio_fec_times);
  config_apply::Keep(&g.max_audio_fec_times, anm.audio_fec_max_times);
  config_apply::Keep(&g.audio_matrix_num, vnm.audio_matrix_num);
  config_apply::Keep(&g.audio_matrix_num, anm.audio_matrix_max_num);
  config_apply::Keep(&g.dtx_nack_max_delay_ms, vnm.dtx_nack_max_delay_ms);
  config_apply::Keep(&g.dtx_nack_max_delay_ms, anm.audio_dtx_nack_delay_max_ms);
  config_apply::Keep(&g.audio_resend_opt_retries, vnm.audio_resend_opt_retries);
  config_apply::Keep(&g.audio_resend_opt_retries, anm.audio_resend_opt_retries);
  config_apply::Keep(&g.default_audio_fec_num, vnm.default_audio_fec_num);
  config_apply::Keep(&g.default_audio_fec_num, anm.audio_fec_default_num);
}

void NBREngineConfigure::ApplyToGlobalConfig(NBRGlobalContext* context) const {
  if (context == nullptr)
    return;
  ApplyAnmToGlobalConfig(context);
  std::unique_lock<std::shared_mutex> lock(context->config().lock());
  NBRGlobalConfig& g = context->config();
  NBRVideoSettings& video = context->video_settings();

  // Performance controller and scene priority.
  NBRPerfControlSettings& perf = context->perf_control();
  config_apply::Keep(&perf.manual_enabled, perf_controller.manual_enabled);
  config_apply::Keep(&perf.auto_enabled, perf_controller.auto_enabled);
  config_apply::Keep(&perf.skip_first,
                     perf_controller.skip_first_several_times);
  config_apply::Keep(&perf.high_count, perf_controller.high_consecutive_count);
  config_apply::Keep(&perf.low_count, perf_controller.low_consecutive_count);
  config_apply::Keep(&perf.target_high_threshold,
                     perf_controller.high_cpu_threshold);
  config_apply::Keep(&perf.target_low_threshold,
                     perf_controller.low_cpu_threshold);
  config_apply::Keep(&perf.upgrade_min_interval_s,
                     perf_controller.upgrade_min_interval);
  if (perf_controller.perf_priority) {
    static const char* const kScenes[] = {
        "video_pub_camera", "video_pub_screen", "video_pub_screencast",
        "video_sub_camera", "video_sub_screen", "video_sub_screencast"};
    std::list<int32_t> order;
    for (const std::string& name : *perf_controller.perf_priority) {
      for (int32_t i = 0; i < 6; ++i) {
        if (name == kScenes[i]) {
          order.push_back(i + 1);
          break;
        }
      }
    }
    if (!order.empty())
      perf.adjust_order = std::move(order);
  }

  config_apply::ApplyVideo(*this, &video);
  config_apply::ApplyVideoDecode(*this, &context->video_recv_settings());
  config_apply::ApplyVnm(*this, &g);
  g.ApplyNetworkKeys(config_apply::NetworkKeys(*this), video);
  config_apply::ApplyStrategy(vnm.audio_strategy, anm, redundancy,
                              &g.audio_strategy);
  config_apply::ApplyStrategy(vnm.video_strategy, anm, redundancy,
                              &g.video_strategy);
  config_apply::ApplyStrategy(vnm.screen_strategy, anm, redundancy,
                              &g.screen_strategy);

  NBRThreadPoolSettings& pool = context->thread_pool_settings();
  config_apply::Keep(&pool.on, thread_pool.on);
  config_apply::Keep(&pool.min_thread_count, thread_pool.min_thread_cnt);
  config_apply::Keep(&pool.max_thread_percent, thread_pool.max_thread_percent);
  config_apply::Keep(&pool.max_thread_count, thread_pool.max_thread_cnt);
  context->ice_inactive_timeout_ms = ice_timeout.value_or(0);
}

}  // namespace nbr
