/*
 * VideoJitterBufferConfig: the video jitter buffer node's copy of its
 * configuration values. The node fills it from the engine configuration
 * record at setup and again when a configuration update names it, then
 * hands each value to the component that uses it. Where the engine record
 * keeps a camera and a screen value, the screen one is copied for screen
 * content. A plain value record: no lock, copied by value.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_VIDEO_JITTER_BUFFER_CONFIG_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_VIDEO_JITTER_BUFFER_CONFIG_H_

#include <stdint.h>

namespace nbr {

struct NBRGlobalConfig;

// The nine jitter parameters of one low-delay profile.
struct VideoJitterProfile {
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

// The frame delay estimator group of the camera or the screen set.
struct VideoFrameDelayEstimatorConfig {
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

struct VideoJitterBufferConfig {
  // A frame_buffer_accumulation_time_limit from 1 to this is raised to it.
  static constexpr int64_t kMinAccumulationTimeLimitMs = 2000;

  // Copies the values of `engine`, the screen set of every camera / screen
  // pair when `screen_content` is set, and applies the rules that tie
  // values together (low-delay mode, long-term references, accumulation
  // limit).
  static VideoJitterBufferConfig FromEngineConfig(const NBRGlobalConfig& engine,
                                                  bool screen_content);
  // The accumulation limit as applied: 0 off, 1..2000 raised to 2000.
  static int64_t NormalizeAccumulationTimeLimit(int64_t ms);

  bool screen_content = false;

  bool use_net_adaptive_buffer = false;
  int32_t bad_lossrate_thresh = 5;
  int32_t good_lossrate_thresh = 0;
  int32_t good_network_count_thresh = 120;
  int32_t bad_network_min_target_delay = 500;
  int32_t good_network_min_target_delay = 100;
  bool use_role_adaptive = false;
  int32_t audience_min_delay = 300;
  uint16_t min_delay = 0;
  uint16_t min_smooth_rloss_delay_ms = 0;
  bool enable_direct_jb = true;
  int32_t min_sync_delta_ms_ = 30;
  int32_t max_sync_delta_delay_ms_ = 10000;
  int32_t min_screen_sync_delta_ms = 30;
  int32_t max_screen_sync_delta_delay_ms = 10000;
  bool enable_smooth_sync = false;
  float flv_sync_ratio = 0.0f;
  bool enable_sync_monitor_ = false;
  bool enable_sr_sync_monitor_ = false;
  int32_t packet_buffer_max_size = 2048;
  bool jb_ts_check_enabled = false;
  bool delay_audio_base_on_video = true;
  bool reinit_min_delay_when_error = false;
  int32_t adaptive_buffer_when_muted_ms = -1;
  bool enable_smooth_render_ = false;
  bool enable_video_del_nack_list_on_dec = false;
  bool enable_update_jitter_no_dec_frame = false;
  int32_t jb_history_max_ms = 0;
  bool enable_low_delay_jitter_mode = false;
  bool share_disable_low_delay_jitter_mode = false;
  // 0: the "low_delay" section; 1: its "low_delay_jb_param" group.
  VideoJitterProfile jitter_profiles[2];
  bool enable_ltr = false;
  float pli_multi_factor = 2.0f;
  float jb_request_ltr_multi_factor = 2.0f;
  float jb_request_min_ltr_multi_factor = 1.5f;
  int32_t jb_request_max_threshold_ms = 500;
  bool quick_av_sync_mode = false;
  int32_t quick_av_sync_interval = 500;
  int32_t quick_av_sync_filter_frame_num = 10;
  int32_t quick_av_sync_big_diff_ms = 250;
  uint16_t stall_threshold_ = 500;
  uint16_t max_smooth_delay_ = 1000;
  float smooth_ratio = 0.5f;
  uint16_t smooth_threshold_ = 0;
  uint16_t smooth_win_size_ = 10000;
  bool enable_delayed_frames_render = false;
  bool enable_change_frames_interval = false;
  bool enable_skip_frames = false;
  bool enable_drop_frames = true;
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
  bool enable_waiting_continuous_pframes = false;
  int32_t min_pli_send_time_ms = 200;
  int32_t pli_schedule_time_ms = -1;
  int32_t max_nack_request_times = 15;
  int32_t min_nack_interval = 0;
  int32_t video_nack_max_age = 2000;
  int32_t max_nack_nums = 1000;
  int32_t max_reordering_seq_num_ = 200;
  bool enable_advanced_nack = false;
  int64_t frame_buffer_accumulation_time_limit = 6000;
  // Camera or screen set, as selected by `screen_content`.
  bool enable_frame_delay_estimator = false;
  VideoFrameDelayEstimatorConfig frame_delay_estimator;
  bool enable_flexible_render = false;
  float accelerate_max_ratio = 1.5f;
  float decelerate_min_ratio = 0.5f;
  float accelerate_threshold = 1.0f;
  float decelerate_threshold = 0.8f;
  bool enable_close_av_sync = false;
  bool enable_skip_bframe = false;
  int64_t stop_nack_timer_ms = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_VIDEO_JITTER_BUFFER_CONFIG_H_
