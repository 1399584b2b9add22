#include "media_engine/video_jitter_buffer/video_jitter_buffer_config.h"

#include "media_engine/context/nbr_global_config.h"

namespace nbr {

namespace video_jitter_buffer_config {

VideoJitterProfile CopyProfile(const NBRLowDelayJitterParams& p) {
  VideoJitterProfile out;
  out.low_delay_jitter_up_alpha = p.low_delay_jitter_up_alpha;
  out.low_delay_noise_std_devs = p.low_delay_noise_std_devs;
  out.low_delay_adaptive_min_ms = p.low_delay_adaptive_min_ms;
  out.low_delay_adaptive_max_ms = p.low_delay_adaptive_max_ms;
  out.low_delay_max_peek_add_ms = p.low_delay_max_peek_add_ms;
  out.low_jitter_update_interval_ms = p.low_jitter_update_interval_ms;
  out.limit_extrapolate_localtime_ms = p.limit_extrapolate_localtime_ms;
  out.max_jitter_by_frame_bps_var_ms = p.max_jitter_by_frame_bps_var_ms;
  out.stall_count_timeout_ms = p.stall_count_timeout_ms;
  return out;
}

VideoFrameDelayEstimatorConfig CopyEstimator(
    const NBRFrameDelayEstimatorParams& p) {
  VideoFrameDelayEstimatorConfig out;
  out.delay_fusion_info = p.delay_fusion_info;
  out.target_delay_min_ms = p.target_delay_min_ms;
  out.target_delay_max_ms = p.target_delay_max_ms;
  out.max_value_decay_ratio = p.max_value_decay_ratio;
  out.use_max_value_ratio = p.use_max_value_ratio;
  out.target_delay_smooth_ratio = p.target_delay_smooth_ratio;
  out.window_max_ms = p.window_max_ms;
  out.stall_threshold = p.stall_threshold;
  out.delay_slope_threshold = p.delay_slope_threshold;
  out.delay_noise_ratio = p.delay_noise_ratio;
  return out;
}

}  // namespace video_jitter_buffer_config

int64_t VideoJitterBufferConfig::NormalizeAccumulationTimeLimit(int64_t ms) {
  if (ms > 0 && ms < kMinAccumulationTimeLimitMs)
    return kMinAccumulationTimeLimitMs;
  return ms;
}

VideoJitterBufferConfig VideoJitterBufferConfig::FromEngineConfig(
    const NBRGlobalConfig& e,
    bool screen_content) {
  namespace k = video_jitter_buffer_config;
  VideoJitterBufferConfig c;
  c.screen_content = screen_content;
  c.use_net_adaptive_buffer = e.use_net_adaptive_buffer != 0;
  c.bad_lossrate_thresh = e.bad_lossrate_thresh;
  c.good_lossrate_thresh = e.good_lossrate_thresh;
  c.good_network_count_thresh = e.good_network_count_thresh;
  c.bad_network_min_target_delay = e.bad_network_min_target_delay;
  c.good_network_min_target_delay = e.good_network_min_target_delay;
  c.use_role_adaptive = e.use_role_adaptive_buffer != 0;
  c.audience_min_delay = e.audience_min_target_delay;
  c.min_delay = e.min_target_delay;
  c.min_smooth_rloss_delay_ms = e.min_smooth_rloss_delay_ms;
  c.enable_direct_jb = e.enable_direct_jb != 0;
  c.min_sync_delta_ms_ = e.min_sync_delta_ms;
  c.max_sync_delta_delay_ms_ = e.max_sync_delta_delay_ms;
  c.min_screen_sync_delta_ms = e.min_screen_sync_delta_ms;
  c.max_screen_sync_delta_delay_ms = e.max_screen_sync_delta_delay_ms;
  c.enable_smooth_sync = e.enable_smooth_sync != 0;
  c.flv_sync_ratio = e.flv_sync_ratio;
  c.enable_sync_monitor_ = e.enable_sync_monitor != 0;
  c.enable_sr_sync_monitor_ = e.enable_sr_sync_monitor != 0;
  c.packet_buffer_max_size = e.packet_buffer_max_size;
  c.jb_ts_check_enabled = e.jb_ts_check_enabled != 0;
  c.delay_audio_base_on_video = e.delay_audio_base_on_video != 0;
  c.reinit_min_delay_when_error = e.reinit_min_delay_when_error != 0;
  c.adaptive_buffer_when_muted_ms = e.adaptive_buffer_when_muted_ms;
  c.enable_smooth_render_ = e.enable_smooth_render != 0;
  c.enable_video_del_nack_list_on_dec =
      e.enable_video_del_nack_list_on_dec != 0;
  c.enable_update_jitter_no_dec_frame =
      e.enable_update_jitter_no_dec_frame != 0;
  c.jb_history_max_ms = e.jb_history_max_ms;
  c.enable_low_delay_jitter_mode = e.enable_low_delay_jitter_mode != 0;
  c.share_disable_low_delay_jitter_mode =
      e.share_disable_low_delay_jitter_mode != 0;
  c.jitter_profiles[0] = k::CopyProfile(e.low_delay);
  c.jitter_profiles[1] = k::CopyProfile(e.low_delay_jb_param);
  c.enable_ltr = e.enable_ltr != 0;
  c.pli_multi_factor = e.pli_multi_factor;
  c.jb_request_ltr_multi_factor = e.jb_request_ltr_multi_factor;
  c.jb_request_min_ltr_multi_factor = e.jb_request_min_ltr_multi_factor;
  c.jb_request_max_threshold_ms = e.jb_request_max_threshold_ms;
  c.quick_av_sync_mode = e.quick_av_sync_mode != 0;
  c.quick_av_sync_interval = e.quick_av_sync_interval;
  c.quick_av_sync_filter_frame_num = e.quick_av_sync_filter_num;
  c.quick_av_sync_big_diff_ms = e.quick_av_sync_big_diff_ms;
  c.stall_threshold_ = e.stall_threshold;
  c.max_smooth_delay_ = e.max_smooth_delay;
  c.smooth_ratio = e.smooth_ratio;
  c.smooth_threshold_ = e.smooth_threshold;
  c.smooth_win_size_ = e.smooth_win_size;
  c.enable_delayed_frames_render = e.enable_delayed_frames_render != 0;
  c.enable_change_frames_interval = e.enable_change_frames_interval != 0;
  c.enable_skip_frames = e.enable_skip_frames != 0;
  c.enable_drop_frames = e.enable_drop_frames != 0;
  c.skip_frame_min_delay = e.skip_frame_min_delay;
  c.min_frame_interval_factor = e.min_frame_interval_factor;
  c.delayed_frame_render_interval = e.delayed_frame_render_interval;
  c.max_allowed_frame_delay = e.max_allowed_frame_delay;
  c.bypass_decode_wait_ms = e.bypass_decode_wait_ms;
  c.max_wait_for_pframe_ms = e.max_wait_for_pframe_ms;
  c.max_wait_for_iframe_ms = e.max_wait_for_iframe_ms;
  c.share_max_wait_for_pframe_ms = e.share_max_wait_for_pframe_ms;
  c.share_max_wait_for_iframe_ms = e.share_max_wait_for_iframe_ms;
  c.p2p_share_max_wait_for_pframe_ms = e.p2p_share_max_wait_for_pframe_ms;
  c.p2p_share_max_wait_for_iframe_ms = e.p2p_share_max_wait_for_iframe_ms;
  c.enable_waiting_continuous_pframes =
      e.enable_waiting_continuous_pframes != 0;
  c.min_pli_send_time_ms = e.min_pli_send_time_ms;
  c.pli_schedule_time_ms = e.pli_schedule_time_ms;
  c.max_nack_request_times = e.video_nack_request_max_times;
  c.min_nack_interval = e.video_nack_interval_min_ms;
  c.video_nack_max_age = e.video_nack_max_age;
  c.max_nack_nums = e.video_nack_max_num;
  c.max_reordering_seq_num_ = e.max_reordering_seq_num;
  c.enable_advanced_nack = e.enable_advanced_nack != 0;
  c.frame_buffer_accumulation_time_limit =
      NormalizeAccumulationTimeLimit(e.frame_buffer_accumulation_time_limit);

  const NBRFrameDelayEstimatorParams& estimator =
      screen_content ? e.screen_frame_delay : e.video_frame_delay;
  c.enable_frame_delay_estimator = estimator.enable_frame_delay_estimator != 0;
  c.frame_delay_estimator = k::CopyEstimator(estimator);
  const NBRFlexibleRenderParams& flexible =
      screen_content ? e.screen_flexible_render : e.video_flexible_render;
  c.enable_flexible_render = flexible.enable_flexible_render != 0;
  c.accelerate_max_ratio = flexible.accelerate_max_ratio;
  c.decelerate_min_ratio = flexible.decelerate_min_ratio;
  c.accelerate_threshold = flexible.accelerate_threshold;
  c.decelerate_threshold = flexible.decelerate_threshold;
  c.enable_close_av_sync = flexible.enable_close_av_sync != 0;
  c.enable_skip_bframe = e.enable_skip_bframe != 0;
  c.stop_nack_timer_ms = e.stop_nack_timer_ms;

  // Long-term references need the low-delay jitter mode and delayed-frame
  // rendering and exclude smooth rendering; smooth rendering excludes the
  // low-delay mode; screen content may switch it off.
  if (c.enable_ltr) {
    c.enable_smooth_render_ = false;
    c.enable_delayed_frames_render = true;
    c.enable_low_delay_jitter_mode = true;
  }
  if (c.enable_smooth_render_)
    c.enable_low_delay_jitter_mode = false;
  if (screen_content && c.share_disable_low_delay_jitter_mode)
    c.enable_low_delay_jitter_mode = false;
  return c;
}

}  // namespace nbr
