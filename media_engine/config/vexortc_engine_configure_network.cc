// Sub-section readers of the "VNM" section: bandwidth estimation,
// retransmission and FEC, receive-side blocks, probing, priorities,
// allocation, quality report, NTP sync and extreme low bandwidth.
#include <string>
#include <utility>

#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/config/vexortc_engine_configure_readers.h"

namespace nbr {
namespace config_network {

using config_readers::ConfigLine;
using config_readers::kAnyFloat;
using config_readers::kAnyMax;
using config_readers::kAnyMin;
using config_readers::Member;
using config_readers::ObjectMember;
using config_readers::ReadBool;
using config_readers::ReadFloat;
using config_readers::ReadInt;

// The key object of lossbwe / tccbwe, or null when the routine must stop.
const Json::Value* BweObject(const Json::Value& object,
                             const char* name,
                             bool old_layout) {
  if (const Json::Value* member = Member(object, name))
    return member;
  return old_layout ? nullptr : &object;
}

void ReadLowDelay(const Json::Value& o,
                  NBRLowDelayConfig* d,
                  ConfigLine* line) {
  ReadFloat(o, "low_delay_jitter_up_alpha", &d->low_delay_jitter_up_alpha, 0.8,
            0.9999);
  *line << " low_delay_noise_std_devs:"
        << ReadFloat(o, "low_delay_noise_std_devs",
                     &d->low_delay_noise_std_devs, 0.5, 5.0, 2.03f);
  *line << " low_delay_adaptive_min_ms:"
        << ReadFloat(o, "low_delay_adaptive_min_ms",
                     &d->low_delay_adaptive_min_ms, 2.0, 5000.0, 150.0f);
  *line << " low_delay_adaptive_max_ms:"
        << ReadFloat(o, "low_delay_adaptive_max_ms",
                     &d->low_delay_adaptive_max_ms, 2.0, 5000.0, 400.0f);
  ReadFloat(o, "low_delay_max_peek_add_ms", &d->low_delay_max_peek_add_ms, 1.0,
            3000.0);
  *line << " low_jitter_update_interval_ms:"
        << ReadInt(o, "low_jitter_update_interval_ms",
                   &d->low_jitter_update_interval_ms, 0, 500, 50);
  *line << " limit_extrapolate_localtime_ms:"
        << ReadInt(o, "limit_extrapolate_localtime_ms",
                   &d->limit_extrapolate_localtime_ms, -1, 2000, -1);
  *line << " max_jitter_by_frame_bps_var_ms:"
        << ReadInt(o, "max_jitter_by_frame_bps_var_ms",
                   &d->max_jitter_by_frame_bps_var_ms, -1, 3000, -1);
  *line << " stall_count_timeout_ms:"
        << ReadInt(o, "stall_count_timeout_ms", &d->stall_count_timeout_ms,
                   10000, 200000, 30000);
}

// A receive-side block: in the grouped layout the member of that name, or
// the pass object when absent; in the old layout the pass object. Null
// when the member is there but is not an object.
const Json::Value* Block(const Json::Value& pass,
                         const char* name,
                         bool old_layout) {
  if (old_layout)
    return &pass;
  const Json::Value* member = Member(pass, name);
  if (member == nullptr)
    return &pass;
  return member->isObject() ? member : nullptr;
}

void ReadRoleAvsyncCongestionDelay(const Json::Value& pass,
                                   bool old_layout,
                                   NBRVnmConfig* v,
                                   ConfigLine* line) {
  if (const Json::Value* b = Block(pass, "role_adaptive", old_layout)) {
    ReadBool(*b, "use_role_adaptive_buffer", &v->use_role_adaptive_buffer);
    ReadInt(*b, "audience_min_target_delay", &v->audience_min_target_delay, 0,
            10000);
    *line << " adaptive_buffer_audience_min_delay: "
          << ReadInt(*b, "adaptive_buffer_audience_min_delay",
                     &v->adaptive_buffer_audience_min_delay, -1, 3000, 0);
    *line << " adaptive_buffer_when_muted_ms: "
          << ReadInt(*b, "adaptive_buffer_when_muted_ms",
                     &v->adaptive_buffer_when_muted_ms, -100000, 120000, -1);
  }
  if (const Json::Value* b = Block(pass, "avsync", old_layout)) {
    *line << " enable_smooth_sync: "
          << ReadBool(*b, "enable_smooth_sync", &v->enable_smooth_sync);
    *line << " reinit_min_delay_when_error: "
          << ReadBool(*b, "reinit_min_delay_when_error",
                      &v->reinit_min_delay_when_error);
    *line << " min_sync_delta_ms: "
          << ReadInt(*b, "min_sync_delta_ms", &v->min_sync_delta_ms, 0, 10000,
                     30);
    *line << " delay_audio_base_on_video: "
          << ReadBool(*b, "delay_audio_base_on_video",
                      &v->delay_audio_base_on_video, true);
    *line << " max_sync_delta_delay_ms: "
          << ReadInt(*b, "max_sync_delta_delay_ms", &v->max_sync_delta_delay_ms,
                     0, 10000, 10000);
    *line << " min_screen_sync_delta_ms: "
          << ReadInt(*b, "min_screen_sync_delta_ms",
                     &v->min_screen_sync_delta_ms, 0, 10000, 30);
    *line << " max_screen_sync_delta_delay_ms: "
          << ReadInt(*b, "max_screen_sync_delta_delay_ms",
                     &v->max_screen_sync_delta_delay_ms, 0, 10000, 10000);
    *line << " quick_av_sync_mode: "
          << ReadBool(*b, "quick_av_sync_mode", &v->quick_av_sync_mode);
    ReadInt(*b, "quick_av_sync_interval", &v->quick_av_sync_interval, 100,
            1000);
    ReadInt(*b, "quick_av_sync_filter_num", &v->quick_av_sync_filter_num, 10,
            50);
    ReadInt(*b, "quick_av_sync_big_diff_ms", &v->quick_av_sync_big_diff_ms, 50,
            500);
    *line << " enable_sync_monitor: "
          << ReadBool(*b, "enable_sync_monitor", &v->enable_sync_monitor);
    *line << " enable_sr_sync_monitor: "
          << ReadBool(*b, "enable_sr_sync_monitor", &v->enable_sr_sync_monitor);
    *line << " flv_sync_ratio: "
          << ReadFloat(*b, "flv_sync_ratio", &v->flv_sync_ratio, 0.0, 1.0);
    if (const Json::Value* o = Member(*b, "video"))
      ReadBool(*o, "enable_close_av_sync", &v->video_enable_close_av_sync);
    if (const Json::Value* o = Member(*b, "screen"))
      ReadBool(*o, "enable_close_av_sync", &v->screen_enable_close_av_sync);
  }
  if (const Json::Value* b = Block(pass, "congestion", old_layout)) {
    *line << " enable_change_frames_interval: "
          << ReadBool(*b, "enable_change_frames_interval",
                      &v->enable_change_frames_interval);
    *line << " enable_skip_frames: "
          << ReadBool(*b, "enable_skip_frames", &v->enable_skip_frames);
    *line << " enable_drop_frames: "
          << ReadBool(*b, "enable_drop_frames", &v->enable_drop_frames);
    *line << " skip_frame_min_delay: "
          << ReadInt(*b, "skip_frame_min_delay", &v->skip_frame_min_delay, 0,
                     10000, 300);
    *line << " min_frame_interval_factor: "
          << ReadFloat(*b, "min_frame_interval_factor",
                       &v->min_frame_interval_factor, 0.0, 1.0);
  }
  if (const Json::Value* b = Block(pass, "delay_render", old_layout)) {
    *line << " enable_delayed_frames_render: "
          << ReadBool(*b, "enable_delayed_frames_render",
                      &v->enable_delayed_frames_render);
    *line << " delayed_frame_render_interval: "
          << ReadInt(*b, "delayed_frame_render_interval",
                     &v->delayed_frame_render_interval, 1, 2000, 0);
    *line << " max_allowed_frame_delay: "
          << ReadInt(*b, "max_allowed_frame_delay", &v->max_allowed_frame_delay,
                     1, 10000, 5);
  }
}

// Returns whether enable_smooth_render was read as true.
bool ReadSmoothRender(const Json::Value& pass,
                      bool old_layout,
                      NBRVnmConfig* v,
                      ConfigLine* line) {
  const Json::Value* b = Block(pass, "smooth_render", old_layout);
  if (b == nullptr)
    return false;
  bool smooth = false;
  const bool read =
      config_readers::ReadRawBool(*b, "enable_smooth_render", &smooth);
  if (read)
    v->enable_smooth_render = smooth;
  *line << " enable_smooth_render: " << smooth;
  *line << " stall_threshold: "
        << ReadInt(*b, "stall_threshold", &v->stall_threshold, 100, 2000, 500);
  *line << " max_smooth_delay: "
        << ReadInt(*b, "max_smooth_delay", &v->max_smooth_delay, 0, 5000, 1000);
  *line << " smooth_ratio: "
        << ReadFloat(*b, "smooth_ratio", &v->smooth_ratio, 0.1, 5.0, 0.5f);
  *line << " smooth_threshold: "
        << ReadInt(*b, "smooth_threshold", &v->smooth_threshold, 0, 2000, 0);
  *line << " smooth_win_size: "
        << ReadInt(*b, "smooth_win_size", &v->smooth_win_size, 1000, 300000,
                   10000);
  return read && smooth;
}

void ReadLowDelayBlock(const Json::Value& pass,
                       bool old_layout,
                       bool smooth_render,
                       NBRVnmConfig* v,
                       ConfigLine* line) {
  const Json::Value* b = Block(pass, "low_delay", old_layout);
  if (b == nullptr)
    return;
  std::optional<bool> low_delay;
  *line << " enable_low_delay_jitter_mode: "
        << ReadBool(*b, "enable_low_delay_jitter_mode", &low_delay);
  if (low_delay && !smooth_render)
    v->enable_low_delay_jitter_mode = low_delay;
  ReadBool(*b, "share_disable_low_delay_jitter_mode",
           &v->share_disable_low_delay_jitter_mode);
  ReadLowDelay(*b, &v->low_delay, line);
}

// One pass of ParseRtxFecSection over `pass`; FEC keys come from `fec`.
void ReadRtxFecPass(const Json::Value& pass,
                    const Json::Value& fec,
                    bool old_layout,
                    NBRVnmConfig* v) {
  const Json::Value& p = pass;
  ConfigLine line;
  line << "Config RTX-FEC: use_rtx: "
       << ReadBool(p, "use_rtx", &v->use_rtx, true);
  line << " use_fec: " << ReadBool(p, "use_fec", &v->use_fec, true);
  line << " inbandwidth_enabled: "
       << ReadBool(p, "inbandwidth_enabled", &v->inbandwidth_enabled);
  line << " pacer_enable: "
       << ReadBool(p, "pacer_enable", &v->pacer_enable, true);
  line << " pacer_delay: "
       << ReadInt(p, "pacer_delay", &v->pacer_delay, 10, 10000, 500);
  line << " pacer_times: "
       << ReadFloat(p, "pacer_times", &v->pacer_times, 1.0, 10.0, 4.5f);
  line << " pacer_unique_queue: "
       << ReadBool(p, "pacer_unique_queue", &v->pacer_unique_queue, true);
  ReadBool(p, "pacer_switch_mode", &v->pacer_switch_mode);
  line << " pacer_enable_stream_pacing: "
       << ReadBool(p, "pacer_enable_stream_pacing",
                   &v->pacer_enable_stream_pacing);
  ReadBool(p, "pacer_enable_feedback_control_for_share",
           &v->pacer_enable_feedback_control_for_share);
  ReadBool(p, "pacer_enable_feedback_control_for_video",
           &v->pacer_enable_feedback_control_for_video);
  line << " pacer_buildup_underuse_ms: "
       << ReadInt(p, "pacer_buildup_underuse_ms", &v->pacer_buildup_underuse_ms,
                  0, 1000, 100);
  line << " pacer_clear_buildup_overuse_cnt: "
       << ReadInt(p, "pacer_clear_buildup_overuse_cnt",
                  &v->pacer_clear_buildup_overuse_cnt, 0, 10, 0);
  ReadBool(p, "use_oldest_queue_to_control_media",
           &v->use_oldest_queue_to_control_media);
  ParsePacerMediaCtrlThres(p, v);
  ReadBool(p, "enable_rtppad_for_padding", &v->enable_rtppad_for_padding);
  ReadBool(p, "enable_p2p_rtppad_for_padding",
           &v->enable_p2p_rtppad_for_padding);
  line << " resend_times: "
       << ReadInt(p, "resend_times", &v->resend_times, 0, 25, 12);
  line << " video_resend_opt_retries: "
       << ReadInt(p, "video_resend_opt_retries", &v->video_resend_opt_retries,
                  0, 5, 2);
  line << " audio_resend_opt_retries: "
       << ReadInt(p, "audio_resend_opt_retries", &v->audio_resend_opt_retries,
                  0, 5, 2);
  ReadInt(p, "dtx_nack_max_delay_ms", &v->dtx_nack_max_delay_ms, -1, 10000);
  ReadBool(p, "enable_different_drop_threshold",
           &v->enable_different_drop_threshold);
  ReadInt(p, "drop_threshold_delta_ms", &v->drop_threshold_delta_ms);
  // FEC keys.
  const Json::Value& f = fec;
  ReadBool(f, "enable_dtx_fec_mode", &v->enable_dtx_fec_mode);
  line << " split_len: "
       << ReadInt(f, "split_len", &v->split_len, 100, 1000, 500);
  line << " split_loss: "
       << ReadInt(f, "split_loss", &v->split_loss, 50, 256, 100);
  line << " split_rtt: "
       << ReadInt(f, "split_rtt", &v->split_rtt, 100, 10000, 500);
  line << " more_fec_rtt: "
       << ReadInt(f, "more_fec_rtt", &v->more_fec_rtt, 1, 10000, 300);
  line << " more_fec_burst: "
       << ReadInt(f, "more_fec_burst", &v->more_fec_burst, 1, 100, 5);
  line << " more_fec_loss: "
       << ReadInt(f, "more_fec_loss", &v->more_fec_loss, 1, 10000, 50);
  line << " max_fec_rtt: "
       << ReadInt(f, "max_fec_rtt", &v->max_fec_rtt, 1, 10000, 500);
  line << " max_fec_num: "
       << ReadInt(f, "max_fec_num", &v->max_fec_num, 0, 10, 4);
  line << " video_matrix_max_num: "
       << ReadInt(f, old_layout ? "max_matrix_num" : "video_matrix_max_num",
                  &v->video_matrix_max_num, 1, 128, 8);
  line << " video_fec_max_times: "
       << ReadInt(f, old_layout ? "max_video_fec_times" : "video_fec_max_times",
                  &v->video_fec_max_times, 0, 5, 0);
  line << " min_fec_rate_enabled: "
       << ReadBool(f, "enable_fec_rate_min", &v->enable_fec_rate_min);
  line << " max_audio_fec_times: "
       << ReadInt(f, "max_audio_fec_times", &v->max_audio_fec_times, 0, 5, 0);
  line << " audio_matrix_num: "
       << ReadInt(f, "audio_matrix_num", &v->audio_matrix_num, 1, 20, 5);
  line << " default_video_fec_num: "
       << ReadInt(f, "default_video_fec_num", &v->default_video_fec_num, 0, 20,
                  0);
  line << " default_audio_fec_num: "
       << ReadInt(f, "default_audio_fec_num", &v->default_audio_fec_num, 0, 20,
                  0);
  line << " default_key_fec_num: "
       << ReadInt(f, "default_key_fec_num", &v->default_key_fec_num, 0, 20, 1);
  if (!old_layout)
    ReadInt(f, "screen_fec_max_times", &v->screen_fec_max_times, 0, 5);
  line << " fec_by_theory_enabled: "
       << ReadBool(p, "fec_by_theory_enabled", &v->fec_by_theory_enabled);
  line << " network_addtional_time_ms: "
       << ReadInt(p, "network_addtional_time_ms", &v->network_addtional_time_ms,
                  100, 10000, 400);
  ReadInt(p, "stop_nack_timer_ms", &v->stop_nack_timer_ms, 0, 100000);
  ReadInt(p, "max_fec_resend_time", &v->max_fec_resend_time, 1, 6);
  int32_t burst = 1000;
  if (config_readers::ReadRawInt(p, "burst_loss_detect_enabled", &burst) &&
      !Member(p, "burst_loss_detect_enabled")->isBool() && burst >= 100 &&
      burst <= 10000) {
    v->burst_loss_detect_enabled = true;
  }
  line << " burst_loss_detect_enabled: " << burst;
  ReadBool(p, "enable_fecstrategy_mlos", &v->enable_fecstrategy_mlos);
  ReadBool(p, "enable_tcc_mlos", &v->enable_tcc_mlos);
  ReadBool(p, "use_tcc_lossrate", &v->use_tcc_lossrate);
  line << " disable_rtx_rtt: "
       << ReadInt(p, "disable_rtx_rtt", &v->disable_rtx_rtt, 100, 10000, 1000);
  line << " rtx_rtt_factor: "
       << ReadFloat(p, "rtx_rtt_factor", &v->rtx_rtt_factor, 0.3, 2.0, 0.8f);
  line << " rtx_first_rtt: "
       << ReadInt(p, "rtx_first_rtt", &v->rtx_first_rtt, 1, 1000, 50);
  line << " rtx_first_prot_times: "
       << ReadInt(p, "rtx_first_prot_times", &v->rtx_first_prot_times, 0, 5, 2);
  ReadBool(p, "use_net_adaptive_buffer", &v->use_net_adaptive_buffer);
  ReadInt(p, "bad_lossrate_thresh", &v->bad_lossrate_thresh, 0, 10000);
  ReadInt(p, "good_lossrate_thresh", &v->good_lossrate_thresh, 0, 10000);
  ReadInt(p, "good_network_count_thresh", &v->good_network_count_thresh, 0,
          10000);
  ReadInt(p, "good_network_min_target_delay", &v->good_network_min_target_delay,
          0, 10000);
  ReadInt(p, "bad_network_min_target_delay", &v->bad_network_min_target_delay,
          0, 10000);
  ReadRoleAvsyncCongestionDelay(p, old_layout, v, &line);
  line << " bypass_decode_wait_ms: "
       << ReadInt(p, "bypass_decode_wait_ms", &v->bypass_decode_wait_ms, 0,
                  10000, 10);
  line << " min_target_delay: "
       << ReadInt(p, "min_target_delay", &v->min_target_delay, 0, 10000, 40);
  ReadBool(p, "enable_direct_jb", &v->enable_direct_jb);
  ReadInt(p, "transport_thread_priority", &v->transport_thread_priority, 0, 5);
  line << " min_smooth_rloss_delay_ms: "
       << ReadInt(p, "min_smooth_rloss_delay_ms", &v->min_smooth_rloss_delay_ms,
                  0, 10000, 0);
  bool smooth = false;
  if (old_layout) {
    smooth = ReadSmoothRender(p, old_layout, v, &line);
  } else {
    int32_t stall = 0;
    if (config_readers::ReadRawInt(p, "video_stall_threshold", &stall))
      v->video_stall_threshold = stall < 0 ? 0 : stall > 4000 ? 4000 : stall;
    ReadInt(p, "frame_buffer_accumulation_time_limit",
            &v->frame_buffer_accumulation_time_limit, 0, 50000);
    ReadInt(p, "packet_buffer_max_size", &v->packet_buffer_max_size, 0, 51200);
    ReadBool(p, "jb_ts_check_enabled", &v->jb_ts_check_enabled);
    smooth = ReadSmoothRender(p, old_layout, v, &line);
  }
  line << " max_wait_for_pframe_ms: "
       << ReadInt(p, "max_wait_for_pframe_ms", &v->max_wait_for_pframe_ms,
                  kAnyMin, kAnyMax, 1000);
  line << " max_wait_for_iframe_ms: "
       << ReadInt(p, "max_wait_for_iframe_ms", &v->max_wait_for_iframe_ms,
                  kAnyMin, kAnyMax, 200);
  line << " enable_air_play_up_policy: "
       << ReadBool(p, "enable_air_play_up_policy",
                   &v->enable_air_play_up_policy);
  line << " enable_fec_nack: "
       << ReadBool(p, "enable_fec_nack", &v->enable_fec_nack);
  bool white_box = false;
  if (config_readers::ReadRawBool(p, "disable_nack_in_white_box_test",
                                  &white_box)) {
    v->disable_nack_in_white_box_test = white_box;
    config_readers::LogError(
        "Warning !!!!!!!! disable nack ,check if is white box test!!!!!!!");
  }
  line << " min_pli_handle_time_ms: "
       << ReadInt(p, "min_pli_handle_time_ms", &v->min_pli_handle_time_ms,
                  kAnyMin, kAnyMax, 300);
  line << " min_pli_send_time_ms: "
       << ReadInt(p, "min_pli_send_time_ms", &v->min_pli_send_time_ms, kAnyMin,
                  kAnyMax, 200);
  std::optional<int32_t> kbps;
  ReadInt(p, "min_pli_extend_handle_bitrate", &kbps, 0, 1000, 125);
  if (kbps)
    v->min_pli_extend_handle_bitrate = *kbps * 1000;
  line << " min_pli_extend_handle_bitrate: " << (kbps ? *kbps * 1000 : 125);
  line << " one_pli_enabled: "
       << ReadBool(p, "one_pli_enabled", &v->one_pli_enabled);
  line << " sp_pli_enabled: "
       << ReadBool(p, "sp_pli_enabled", &v->sp_pli_enabled);
  ReadInt(p, "audio_report_time_gap", &v->audio_report_time_gap, 100, 10000);
  ReadInt(p, "video_report_time_gap", &v->video_report_time_gap, 100, 10000);
  ReadInt(p, "max_nack_request_times", &v->max_nack_request_times, 3, 50);
  ReadInt(p, "min_nack_interval", &v->min_nack_interval, 0, 50);
  ReadInt(p, "video_nack_max_age", &v->video_nack_max_age, 0, 100000);
  ReadInt(p, "video_nack_max_num", &v->video_nack_max_num, 0, 100000);
  ReadInt(p, "max_reordering_seq_num", &v->max_reordering_seq_num, 200, 20000);
  ReadBool(p, "enable_lowloss_adjust", &v->enable_lowloss_adjust);
  ReadLowDelayBlock(p, old_layout, smooth, v, &line);
  line << " enable_video_del_nack_list_on_dec: "
       << ReadBool(p, "enable_video_del_nack_list_on_dec",
                   &v->enable_video_del_nack_list_on_dec);
  line << " enable_update_jitter_no_dec_frame: "
       << ReadBool(p, "enable_update_jitter_no_dec_frame",
                   &v->enable_update_jitter_no_dec_frame);
  line << " jb_history_max_ms: "
       << ReadInt(p, "jb_history_max_ms", &v->jb_history_max_ms, 0, 5000, 0);
  ReadInt(p, "net_feedback_interval", &v->net_feedback_interval, 50, 10000);
  ReadInt(p, "retran_mode_in_air_play", &v->retran_mode_in_air_play, 0, 2);
  line << " filter_repeat_resend: "
       << ReadBool(p, "filter_repeat_resend", &v->filter_repeat_resend);
  line << " no_response_downlink_time: "
       << ReadInt(p, "no_response_downlink_time", &v->no_response_downlink_time,
                  kAnyMin, kAnyMax, 10000);
  ReadInt(p, "audio_history_buffer_size", &v->audio_history_buffer_size, 0,
          100000);
  ReadInt(p, "video_history_buffer_size", &v->video_history_buffer_size, 0,
          100000);
  ReadInt(p, "screen_history_buffer_size", &v->screen_history_buffer_size, 0,
          100000);
  ReadBool(p, "enable_erase_packet_after_ack",
           &v->enable_erase_packet_after_ack);
  line << " enable_report_stall_after_seconds: "
       << ReadBool(p, "enable_report_stall_after_seconds",
                   &v->enable_report_stall_after_seconds);
  config_readers::LogWarning(line.str());
}

void ReadDelayEstimator(const Json::Value& o, NBRDelayEstimatorConfig* d) {
  ReadBool(o, "enable_frame_delay_estimator", &d->enable_frame_delay_estimator);
  ReadInt(o, "delay_fusion_info", &d->delay_fusion_info, 0, 100000000);
  ReadInt(o, "target_delay_min_ms", &d->target_delay_min_ms, 0, 10000);
  ReadInt(o, "target_delay_max_ms", &d->target_delay_max_ms, 0, 10000);
  ReadFloat(o, "max_value_decay_ratio", &d->max_value_decay_ratio, 0.0, 1.0);
  ReadFloat(o, "use_max_value_ratio", &d->use_max_value_ratio, 0.0, 1.0);
  ReadFloat(o, "target_delay_smooth_ratio", &d->target_delay_smooth_ratio, 0.0,
            1.0);
  ReadInt(o, "window_max_ms", &d->window_max_ms, 100, 100000);
  ReadInt(o, "stall_threshold", &d->stall_threshold, 0, 5000);
  ReadFloat(o, "delay_slope_threshold", &d->delay_slope_threshold, 0.0, 1.0);
  ReadFloat(o, "delay_noise_ratio", &d->delay_noise_ratio, 0.0, 1.0);
}

void ReadFlexibleRender(const Json::Value& o, NBRFlexibleRenderConfig* r) {
  ReadBool(o, "enable_flexible_render", &r->enable_flexible_render);
  ReadFloat(o, "accelerate_max_ratio", &r->accelerate_max_ratio, 0.5, 10.0);
  ReadFloat(o, "decelerate_min_ratio", &r->decelerate_min_ratio, 0.1, 2.0);
  ReadFloat(o, "accelerate_threshold", &r->accelerate_threshold, 0.1, 5.0);
  ReadFloat(o, "decelerate_threshold", &r->decelerate_threshold, 0.1, 5.0);
}

void ReadJitterBufferBlocks(const Json::Value& vnm, NBRVnmConfig* v) {
  const Json::Value* jb = Member(vnm, "jitterbuffer");
  if (jb == nullptr)
    return;
  if (const Json::Value* o = Member(*jb, "delay_estimator")) {
    if (const Json::Value* b = Member(*o, "video"))
      ReadDelayEstimator(*b, &v->video_delay_estimator);
    if (const Json::Value* b = Member(*o, "screen"))
      ReadDelayEstimator(*b, &v->screen_delay_estimator);
  }
  if (const Json::Value* o = Member(*jb, "avsync")) {
    if (const Json::Value* b = Member(*o, "video"))
      ReadBool(*b, "enable_close_av_sync", &v->video_enable_close_av_sync);
    if (const Json::Value* b = Member(*o, "screen"))
      ReadBool(*b, "enable_close_av_sync", &v->screen_enable_close_av_sync);
  }
  if (const Json::Value* o = Member(*jb, "flexible_render")) {
    if (const Json::Value* b = Member(*o, "video"))
      ReadFlexibleRender(*b, &v->video_flexible_render);
    if (const Json::Value* b = Member(*o, "screen"))
      ReadFlexibleRender(*b, &v->screen_flexible_render);
  }
  if (const Json::Value* o = Member(*jb, "reference_finder"))
    ReadBool(*o, "enable_skip_bframe", &v->enable_skip_bframe);
}

}  // namespace config_network

void ParseLossBweSection(const Json::Value& object,
                         NBRVnmConfig* v,
                         bool old_layout) {
  using config_readers::ReadInt;
  const Json::Value* o =
      config_network::BweObject(object, "lossbwe", old_layout);
  if (o == nullptr)
    return;
  bool enable = true;
  if (!config_readers::ReadRawBool(*o, old_layout ? "enable" : "enable_lossbwe",
                                   &enable)) {
    return;
  }
  v->enable_lossbwe = enable;
  config_readers::ConfigLine line;
  line << "Config lossbased enable:" << enable << " lowloss:"
       << ReadInt(*o, old_layout ? "lowloss" : "low_loss", &v->low_loss, 0, 100)
       << " highloss:"
       << ReadInt(*o, old_layout ? "highloss" : "high_loss", &v->high_loss, 0,
                  100);
  config_readers::LogWarning(line.str());
}

void ParseTccBweSection(const Json::Value& object,
                        NBRVnmConfig* v,
                        bool old_layout) {
  using config_readers::kAnyMax;
  using config_readers::kAnyMin;
  using config_readers::ReadBool;
  using config_readers::ReadFloat;
  using config_readers::ReadInt;
  const Json::Value* obj =
      config_network::BweObject(object, "tccbwe", old_layout);
  if (obj == nullptr)
    return;
  const Json::Value& o = *obj;
  const bool old = old_layout;
  bool enable = false;
  if (!config_readers::ReadRawBool(o, old ? "enable" : "enable_delaybwe",
                                   &enable)) {
    return;
  }
  v->enable_delaybwe = enable;
  config_readers::ConfigLine line;
  line << "Config delaybased enable: " << enable;
  line << " thresh_low: "
       << ReadInt(o, old ? "threshlow" : "overuse_thresh_low",
                  &v->overuse_thresh_low, 1, 1000);
  ReadBool(o, old ? "intergrate_tcc" : "enable_intergrate_tcc",
           &v->enable_intergrate_tcc);
  line << " aimd_max_bitrate: "
       << ReadInt(o, "aimd_max_bitrate", &v->aimd_max_bitrate, kAnyMin, kAnyMax,
                  30000);
  line << " thresh_high: "
       << ReadInt(o, old ? "threshhigh" : "overuse_thresh_high",
                  &v->overuse_thresh_high, 1, 1000);
  line << " time_thread: "
       << ReadInt(o, old ? "theshtime" : "overuse_thresh_time",
                  &v->overuse_thresh_time, 1, 1000);
  const int32_t min_bwe = ReadInt(o, "tcc_min_bwe", &v->tcc_min_bwe, 1, 1000);
  line << " tcc_min_bwe: " << min_bwe;
  line << " tcc_max_bwe: "
       << ReadInt(o, "tcc_max_bwe", &v->tcc_max_bwe, min_bwe, kAnyMax);
  ReadInt(o, "tcc_start_bwe_kbps", &v->tcc_start_bwe_kbps, 1, 100000);
  line << " p2p_tcc_min_bwe: "
       << ReadInt(o, "p2p_tcc_min_bwe", &v->p2p_tcc_min_bwe, 1, 10000);
  line << " p2p_ignore_bwe: "
       << ReadBool(o, old ? "p2p_ignore_bwe" : "enable_p2p_ignore_bwe",
                   &v->enable_p2p_ignore_bwe, true);
  line << " enable_support_low_bandwidth: "
       << ReadBool(o, "enable_support_low_bandwidth",
                   &v->enable_support_low_bandwidth);
  line << " max_probing_interval_second: "
       << ReadInt(o, "max_probing_interval_second",
                  &v->max_probing_interval_second);
  line << " max_low_passratio_threshold: "
       << ReadInt(o, "max_low_passratio_threshold",
                  &v->max_low_passratio_threshold);
  ReadBool(o, "enable_report_module_notification",
           &v->enable_report_module_notification);
  line << " enable_gcc_prob_opt: "
       << ReadBool(o, "enable_gcc_prob_opt", &v->enable_gcc_prob_opt);
  line << " enable_gcc_adaptive_padding: "
       << ReadBool(o, "enable_gcc_adaptive_padding",
                   &v->enable_gcc_adaptive_padding);
  line << " enable_gcc_adaptive_fast_detection: "
       << ReadBool(o, "enable_gcc_adaptive_fast_detection",
                   &v->enable_gcc_adaptive_fast_detection);
  line << " enable_gcc_adaptive_drain: "
       << ReadBool(o, "enable_gcc_adaptive_drain",
                   &v->enable_gcc_adaptive_drain);
  line << " gcc_overuse_threshold: "
       << ReadFloat(o, "gcc_overuse_threshold", &v->gcc_overuse_threshold,
                    -config_readers::kAnyFloat, config_readers::kAnyFloat,
                    40.0f);
  line << " window_size: "
       << ReadInt(o, old ? "window_size" : "gcc_window_size",
                  &v->gcc_window_size, kAnyMin, kAnyMax, 120);
  line << " max_adapt_offset_ms: "
       << ReadFloat(o, "max_adapt_offset_ms", &v->max_adapt_offset_ms);
  line << " enable_gcc_overuse_opt: "
       << ReadBool(o, "enable_gcc_overuse_opt", &v->enable_gcc_overuse_opt);
  line << " max_watch_num: "
       << ReadInt(o, old ? "max_watch_num" : "overuse_watch_max_num",
                  &v->overuse_watch_max_num);
  line << " enable_congestion_report: "
       << ReadBool(o, "enable_congestion_report", &v->enable_congestion_report,
                   true);
  line << " passratio_audio_video_thresh: "
       << ReadFloat(o,
                    old ? "passratio_audio_video_thresh"
                        : "audio_video_passratio_thresh",
                    &v->audio_video_passratio_thresh,
                    -config_readers::kAnyFloat, config_readers::kAnyFloat,
                    0.92f);
  line << " passratio_audio_only_thresh: "
       << ReadFloat(o,
                    old ? "passratio_audio_only_thresh"
                        : "audio_only_passratio_thresh",
                    &v->audio_only_passratio_thresh, -config_readers::kAnyFloat,
                    config_readers::kAnyFloat, 0.85f);
  line << " enable_shallow_buffer: "
       << ReadBool(o, "enable_shallow_buffer", &v->enable_shallow_buffer);
  line << " enable_filter_big_gap: "
       << ReadBool(o, "enable_filter_big_gap", &v->enable_filter_big_gap);
  line << " shallow_buffer_detect_interval: "
       << ReadInt(o, "shallow_buffer_detect_interval",
                  &v->shallow_buffer_detect_interval, kAnyMin, kAnyMax, 1000);
  line << " random_loss_detect_interval: "
       << ReadInt(o, "random_loss_detect_interval",
                  &v->random_loss_detect_interval, kAnyMin, kAnyMax, 2000);
  ReadInt(o, "low_bw_padding_threshold_kbps", &v->low_bw_padding_threshold_kbps,
          0, 10000);
  line << " disable_ceiling_bandwidth: "
       << ReadBool(o, "disable_ceiling_bandwidth",
                   &v->disable_ceiling_bandwidth);
  line << " enable_bandwidth_up_speed_improvement: "
       << ReadBool(o, "enable_bandwidth_up_speed_improvement",
                   &v->enable_bandwidth_up_speed_improvement);
  line << " rollback_low_relative_delay_threshold: "
       << ReadInt(o, "rollback_low_relative_delay_threshold",
                  &v->rollback_low_relative_delay_threshold, 0, 10000, 50);
  ReadInt(o, "delay_state_relative_delay_threshold",
          &v->delay_state_relative_delay_threshold, 0, 10000);
  line << " rollback_medium_relative_delay_threshold: "
       << ReadInt(o, "rollback_medium_relative_delay_threshold",
                  &v->rollback_medium_relative_delay_threshold, 0, 10000, 150);
  line << " rollback_pass_ratio_threshold: "
       << ReadFloat(o, "rollback_pass_ratio_threshold",
                    &v->rollback_pass_ratio_threshold, 0.0, 1.0, 0.95f);
  ReadInt(o, "rollback_delay_watch_base_length",
          &v->rollback_delay_watch_base_length, 0, 10000);
  if (const Json::Value* m =
          config_readers::Member(o, "multi_stream_competition")) {
    config_readers::ConfigLine competition;
    competition << "Config low_bw_padding_threshold_kbps: "
                << ReadInt(*m, "low_bw_padding_threshold_kbps",
                           &v->low_bw_padding_threshold_kbps, 0, 10000)
                << " enable_multistream_competition: "
                << ReadBool(*m, "enable_bandwidth_compete_optimize",
                            &v->enable_bandwidth_compete_optimize)
                << " enable_inherent_loss_check: "
                << ReadBool(*m, "enable_inherent_loss_check",
                            &v->enable_inherent_loss_check);
    config_readers::LogInfo(competition.str());
  }
  line << " disable_loss_rollback: "
       << ReadBool(o, "disable_loss_rollback", &v->disable_loss_rollback);
  config_readers::LogWarning(line.str());
}

void ParseRtxLtrSection(const Json::Value& vnm, NBRVnmConfig* v) {
  using config_readers::kAnyMax;
  using config_readers::ReadBool;
  using config_readers::ReadFloat;
  using config_readers::ReadInt;
  const Json::Value* obj = config_readers::Member(vnm, "rtx_ltr");
  if (obj == nullptr)
    obj = config_readers::Member(vnm, "ltr");
  if (obj == nullptr)
    return;
  const Json::Value& o = *obj;
  const bool enable = ReadBool(o, "enable_ltr", &v->enable_ltr);
  const float pli = ReadFloat(o, "pli_multi_factor", &v->pli_multi_factor, 1.0,
                              10000.0, 2.0f);
  const float jb_ltr =
      ReadFloat(o, "jb_request_ltr_multi_factor",
                &v->jb_request_ltr_multi_factor, 1.0, 10.0, 2.0f);
  const float jb_min =
      ReadFloat(o, "jb_request_min_ltr_multi_factor",
                &v->jb_request_min_ltr_multi_factor, 1.0, 10.0, 1.5f);
  ReadInt(o, "jb_request_max_threshold_ms", &v->jb_request_max_threshold_ms, 0,
          3000, 500);
  const int32_t remove_hist =
      ReadInt(o, "remove_hist_before_ack_frame_n",
              &v->remove_hist_before_ack_frame_n, 0, 100, 0);
  if (const Json::Value* jb = config_readers::Member(o, "low_delay_jb_param")) {
    config_readers::ConfigLine line;
    line << "Config ltr low_delay_jb_param:";
    config_network::ReadLowDelay(*jb, &v->ltr_low_delay, &line);
    config_readers::LogError(line.str());
  }
  const bool more_fec = ReadBool(o, "ltr_need_more_fec", &v->ltr_need_more_fec);
  const int32_t mode =
      ReadInt(o, "active_ltr_mode", &v->active_ltr_mode, 0, 100, 0);
  config_readers::ConfigLine line;
  line << "Config ltr of net:"
       << " enable_ltr:" << enable << " pli_multi_factor:" << pli
       << " jb_request_ltr_multi_factor:" << jb_ltr
       << " jb_request_min_ltr_multi_factor:" << jb_min
       << " active_ltr_mode:" << mode << " ltr_need_more_fec:" << more_fec
       << " remove_hist_before_ack_frame_n:" << remove_hist;
  config_readers::LogError(line.str());
  (void)kAnyMax;
}

void ParseRtxFecSection(const Json::Value& vnm,
                        NBRVnmConfig* v,
                        bool old_layout) {
  using config_readers::Member;
  if (old_layout) {
    if (const Json::Value* pass = Member(vnm, "rtx_fec"))
      config_network::ReadRtxFecPass(*pass, *pass, true, v);
  } else {
    const Json::Value* fec = Member(vnm, "fec");
    for (const char* name : {"rtx_fec", "fec", "jitterbuffer"}) {
      const Json::Value* pass = Member(vnm, name);
      if (pass == nullptr)
        continue;
      config_network::ReadRtxFecPass(*pass, fec != nullptr ? *fec : *pass,
                                     false, v);
    }
  }
  config_network::ReadJitterBufferBlocks(vnm, v);
  if (const Json::Value* pli = Member(vnm, "pli")) {
    if (const Json::Value* req = Member(*pli, "request")) {
      config_readers::ReadBool(*req, "enable_waiting_continuous_pframes",
                               &v->enable_waiting_continuous_pframes);
    }
  }
  if (const Json::Value* retrans = Member(vnm, "retrans")) {
    if (const Json::Value* req = Member(*retrans, "request"))
      config_readers::ReadBool(*req, "enable_advanced_nack",
                               &v->enable_advanced_nack);
  }
}

void ParsePacerMediaCtrlThres(const Json::Value& object, NBRVnmConfig* v) {
  const Json::Value* o =
      config_readers::Member(object, "pacer_media_ctrl_thres");
  if (o == nullptr)
    return;
  config_readers::ReadInt(*o, "screen_start_threshold",
                          &v->screen_start_threshold, 0, 5000);
  config_readers::ReadInt(*o, "screen_stop_threshold",
                          &v->screen_stop_threshold, 0, 5000);
  config_readers::ReadInt(*o, "video_start_threshold",
                          &v->video_start_threshold, 0, 5000);
  config_readers::ReadInt(*o, "video_stop_threshold", &v->video_stop_threshold,
                          0, 5000);
}

void ParseActiveProberSection(const Json::Value& object,
                              NBRVnmConfig* v,
                              bool old_layout) {
  using config_readers::ReadBool;
  using config_readers::ReadFloat;
  using config_readers::ReadInt;
  const Json::Value* obj = config_readers::Member(object, "active_prober");
  if (obj == nullptr)
    return;
  const Json::Value& o = *obj;
  const bool uplink =
      ReadBool(o, "use_uplink_tcc_lossrate", &v->use_uplink_tcc_lossrate);
  bool enable = false;
  if (!config_readers::ReadRawBool(o, "enable", &enable) &&
      (old_layout ||
       !config_readers::ReadRawBool(o, "enable_active_prober", &enable))) {
    return;
  }
  v->enable_active_prober = enable;
  config_readers::ConfigLine line;
  line << "Config active prober enable:" << enable
       << " use_uplink_tcc_lossrate:" << uplink;
  line << " up_down_stats_ratio:"
       << ReadFloat(o, "up_down_stats_ratio", &v->up_down_stats_ratio, 0.0, 9.9,
                    0.05f);
  line << " enable_soft_congested:"
       << ReadBool(o, "enable_soft_congested", &v->enable_soft_congested, true);
  line << " enable_jitter_adjust:"
       << ReadBool(o, "enable_jitter_adjust", &v->enable_jitter_adjust);
  line << " use_gcc_if_higher:"
       << ReadBool(o, "use_gcc_if_higher", &v->use_gcc_if_higher, true);
  line << " use_active_rtt:"
       << ReadBool(o, "use_active_rtt", &v->use_active_rtt);
  line << " enable_loss_gain:"
       << ReadBool(o, "enable_loss_gain", &v->enable_loss_gain);
  line << " base_cycle_time_ms:"
       << ReadInt(o, "base_cycle_time_ms", &v->base_cycle_time_ms, 10, 1000,
                  90);
  line << " pacing_gain_offset:"
       << ReadFloat(o, "pacing_gain_offset", &v->pacing_gain_offset, 0.0, 9.9,
                    0.25f);
  line << " gain_normal_length:"
       << ReadInt(o, "gain_normal_length", &v->gain_normal_length, 0, 100, 6);
  line << " low_sendrate_filter_ratio:"
       << ReadFloat(o, "low_sendrate_filter_ratio",
                    &v->low_sendrate_filter_ratio, 0.0, 9.9, 0.9f);
  line << " high_sendrate_filter_ratio:"
       << ReadFloat(o, "high_sendrate_filter_ratio",
                    &v->high_sendrate_filter_ratio, 0.0, 9.9, 1.3f);
  line << " send_receive_sharp_down_ratio:"
       << ReadFloat(o, "send_receive_sharp_down_ratio",
                    &v->send_receive_sharp_down_ratio, 0.0, 9.9, 1.4f);
  line << " sharp_down_count_ratio:"
       << ReadFloat(o, "sharp_down_count_ratio", &v->sharp_down_count_ratio,
                    0.0, 9.9, 0.5f);
  line << " num_to_enter_sharp_down:"
       << ReadInt(o, "num_to_enter_sharp_down", &v->num_to_enter_sharp_down, 0,
                  100, 2);
  line << " sharp_down_probertt_length:"
       << ReadInt(o, "sharp_down_probertt_length",
                  &v->sharp_down_probertt_length, 0, 100, 15);
  line << " sharp_down_probertt_mode:"
       << ReadInt(o, "sharp_down_probertt_mode", &v->sharp_down_probertt_mode,
                  0, 100, 3);
  line << " min_rtt_expire_time_ms "
       << ReadInt(o, "min_rtt_expire_time_ms", &v->min_rtt_expire_time_ms, 0,
                  99999, 3000);
  ReadInt(o, "num_to_overuse_state", &v->num_to_overuse_state, 0, 99999);
  ReadInt(o, "num_to_heavy_compete_state", &v->num_to_heavy_compete_state, 0,
          99999);
  ReadInt(o, "time_to_exist_loss_state", &v->time_to_exist_loss_state, 0,
          99999);
  line << " enable_new_active_probe:"
       << ReadBool(o, "enable_new_active_probe", &v->enable_new_active_probe);
  line << " enable_check_max_limit:"
       << ReadBool(o, "enable_check_max_limit", &v->enable_check_max_limit);
  line << " ploss_for_loss_gain_thresh:"
       << ReadInt(o, "ploss_for_loss_gain_thresh",
                  &v->ploss_for_loss_gain_thresh, 0, 99, 15);
  line << " rtt_history_thresh_ms:"
       << ReadInt(o, "rtt_history_thresh_ms", &v->rtt_history_thresh_ms, 0,
                  200000, 15000);
  line << " disorder_jitter_weight:"
       << ReadFloat(o, "disorder_jitter_weight", &v->disorder_jitter_weight,
                    0.0, 10.0, 1.0f);
  line << " check_max_decline_factor:"
       << ReadFloat(o, "check_max_decline_factor", &v->check_max_decline_factor,
                    0.0, 10000.0, 0.5f);
  config_readers::LogWarning(line.str());
}

void ParseSendPrioritySection(const Json::Value& object, NBRVnmConfig* v) {
  const Json::Value* o = config_readers::Member(object, "send_priority");
  if (o == nullptr)
    return;
  static const char* const kKinds[] = {"audio", "audio_retrans", "audio_fec",
                                       "video", "video_retrans", "video_fec",
                                       "share", "share_retrans", "share_fec"};
  std::map<int32_t, int32_t> priorities;
  for (int32_t kind = 0; kind < 9; ++kind) {
    int32_t priority = 0;
    if (config_readers::ReadRawInt(*o, kKinds[kind], &priority) &&
        priority >= 0 && priority <= 5) {
      priorities[kind] = priority;
    }
  }
  if (!priorities.empty())
    v->send_priority = std::move(priorities);
}

void ParseDesiredBwaSection(const Json::Value& object, NBRVnmConfig* v) {
  const Json::Value* o = config_readers::Member(object, "desired_bwa");
  if (o == nullptr)
    return;
  config_readers::ReadBool(*o, "enable_desired_bwa", &v->enable_desired_bwa);
  config_readers::ReadBool(*o, "enable_rate_calibration",
                           &v->enable_rate_calibration);
  config_readers::ReadBool(*o, "enable_distribute_extra_proportionally",
                           &v->enable_distribute_extra_proportionally);
  ParseBwaStrategySettings(*o, &v->bwa_settings);
  if (const Json::Value* s = config_readers::Member(*o, "audio_strategy"))
    ParseBwaStrategy(*s, &v->audio_strategy);
  if (const Json::Value* s = config_readers::Member(*o, "video_strategy"))
    ParseBwaStrategy(*s, &v->video_strategy);
  if (const Json::Value* s = config_readers::Member(*o, "screen_strategy"))
    ParseBwaStrategy(*s, &v->screen_strategy);
}

// The allocation strategies' keys; a value outside its range is ignored.
// Rates are kbit/s.
void ParseBwaStrategySettings(const Json::Value& o, BwaStrategySettings* s) {
  using config_readers::ReadBool;
  using config_readers::ReadInt;
  constexpr int64_t kMaxKbps = 1000000;
  ReadBool(o, "bwa_loss_table", &s->loss_table);
  ReadBool(o, "bwa_low_loss", &s->low_loss);
  ReadBool(o, "bwa_loss_table_veto", &s->loss_table_veto);
  ReadInt(o, "bwa_rtt_threshold_ms", &s->rtt_threshold_ms, 0, 10000);
  // The offset and step are added to octet-wide FEC layer values.
  ReadInt(o, "bwa_indicator_offset", &s->indicator_offset, 0, 50);
  ReadInt(o, "bwa_indicator_step", &s->indicator_step, 0, 10);
  ReadInt(o, "bwa_statistics_hold_ms", &s->statistics_hold_ms, 0, 600000);
  ReadBool(o, "bwa_capacity_blend", &s->capacity_blend);
  ReadBool(o, "bwa_loss_blend", &s->loss_blend);
  ReadBool(o, "bwa_remote_loss", &s->remote_loss);
  ReadInt(o, "bwa_video_floor_kbps", &s->video_floor_kbps, 0, kMaxKbps);
  ReadInt(o, "bwa_video_cap_kbps", &s->video_cap_kbps, 0, kMaxKbps);
  ReadBool(o, "bwa_high_loss_cap", &s->high_loss_cap);
  ReadInt(o, "bwa_high_loss_cap_kbps", &s->high_loss_cap_kbps, 0, kMaxKbps);
  ReadInt(o, "bwa_video_fec_cap", &s->video_fec_cap, 0, 255);
  ReadInt(o, "bwa_audio_fec_cap", &s->audio_fec_cap, 0, 255);
  ReadInt(o, "bwa_screen_fec_cap", &s->screen_fec_cap, 0, 255);
  ReadBool(o, "bwa_layer_split", &s->layer_split);
  ReadInt(o, "bwa_layer_high_threshold", &s->layer_high_threshold);
  ReadInt(o, "bwa_layer_low_threshold", &s->layer_low_threshold);
  ReadInt(o, "bwa_layer_budget", &s->layer_budget);
}

void ParseBwaStrategy(const Json::Value& o, BwaStrategyConfig* s) {
  using config_readers::kAnyFloat;
  using config_readers::ReadBool;
  using config_readers::ReadFloat;
  using config_readers::ReadInt;
  ReadInt(o, "strategy_mode", &s->strategy_mode, 0, 10);
  ReadBool(o, "enable_rtx_limit", &s->enable_rtx_limit);
  ReadFloat(o, "max_rtx_budget_ratio", &s->max_rtx_budget_ratio, 0.0, 20.0);
  ReadInt(o, "max_fec_times", &s->max_fec_times, 0, 5);
  ReadBool(o, "enable_pacer_control", &s->enable_pacer_control);
  ReadBool(o, "enable_try_occupy_max_bitrate",
           &s->enable_try_occupy_max_bitrate);
  ReadBool(o, "enable_qos_feedback_control", &s->enable_qos_feedback_control);
  ReadBool(o, "enable_min_bitrate_limit", &s->enable_min_bitrate_limit);
  ReadBool(o, "enable_spare_bw_improvement", &s->enable_spare_bw_improvement);
  ReadInt(o, "peak_rate_window_size_ms", &s->peak_rate_window_size_ms, 1,
          10000);
  ReadBool(o, "enable_max_bitrate_limit", &s->enable_max_bitrate_limit);
  ReadFloat(o, "encode_payload_ratio", &s->encode_payload_ratio);
  ReadFloat(o, "min_fec_ratio", &s->min_fec_ratio, 0.0, 1.0);
  ReadBool(o, "reduant_ratio_limit", &s->reduant_ratio_limit);
  ReadInt(o, "discount_fec_kbps", &s->discount_fec_kbps);
  const Json::Value* e = config_readers::Member(o, "experimental");
  if (e == nullptr)
    return;
  s->experimental.emplace();
  BwaExperimentalConfig& x = *s->experimental;
  ReadInt(*e, "max_resend_delay", &x.max_resend_delay, 0, 2000);
  ReadInt(*e, "max_resend_times", &x.max_resend_times, 0, 20);
  ReadFloat(*e, "loss_increase", &x.loss_increase, 0.0, 0.2);
  ReadFloat(*e, "update_factor", &x.update_factor, 0.0, 1.0);
  ReadFloat(*e, "loss_raise_update_factor", &x.loss_raise_update_factor, 0.0,
            1.0);
  ReadFloat(*e, "recover_probability", &x.recover_probability, 0.5, 0.9999);
  ReadInt(*e, "max_media_packet_nums", &x.max_media_packet_nums, 1, 20);
  ReadFloat(*e, "max_redundant_ratio", &x.max_redundant_ratio, 0.0, kAnyFloat);
}

void ParseNetQualityReportSection(const Json::Value& object,
                                  NBRVnmConfig* v,
                                  bool old_layout) {
  using config_readers::kAnyFloat;
  using config_readers::kAnyMax;
  using config_readers::kAnyMin;
  using config_readers::ReadBool;
  using config_readers::ReadFloat;
  using config_readers::ReadInt;
  const Json::Value* obj = config_readers::Member(object, "net_quality_report");
  if (obj == nullptr)
    return;
  const Json::Value& o = *obj;
  const bool old = old_layout;
  const double lo = -kAnyFloat;
  const double hi = kAnyFloat;
  config_readers::ConfigLine line;
  const bool enable = ReadBool(o, old ? "enable" : "enable_net_quality_report",
                               &v->net_quality_report_enable, true);
  if (v->net_quality_report_enable)
    v->enable_net_quality_report = v->net_quality_report_enable;
  line << "Config net quality report enable:" << enable;
  line << " bw_ratio_factor_enable:"
       << ReadBool(o, old ? "bw_ratio_factor" : "enable_bw_ratio_factor",
                   &v->enable_bw_ratio_factor, true);
  line << " qoe_related_enable:"
       << ReadBool(o, old ? "qoe_related_enable" : "enable_qoe_related",
                   &v->enable_qoe_related, true);
  line << " cpu_usage_enable:"
       << ReadBool(o, old ? "cpu_usage_enable" : "enable_cpu_usage",
                   &v->enable_cpu_usage, true);
  line << " audio_dtx_enable:"
       << ReadBool(o, old ? "audio_dtx_enable" : "enable_audio_dtx",
                   &v->enable_audio_dtx, true);
  line << " qos_rtt:"
       << ReadInt(o, "qos_rtt", &v->qos_rtt, kAnyMin, kAnyMax, 1000);
  line << " qos_rtt_sharevideo:"
       << ReadInt(o, old ? "qos_rtt_sharevideo" : "qos_screen_rtt",
                  &v->qos_screen_rtt, kAnyMin, kAnyMax, 1600);
  line << " qos_loss:" << ReadFloat(o, "qos_loss", &v->qos_loss, lo, hi, 0.6f);
  line << " qos_loss_sharevideo:"
       << ReadFloat(o, old ? "qos_loss_sharevideo" : "qos_screen_loss",
                    &v->qos_screen_loss, lo, hi, 0.4f);
  line << " qos_bw_ratio:"
       << ReadFloat(o, "qos_bw_ratio", &v->qos_bw_ratio, lo, hi, 0.25f);
  line << " qoe_rloss:"
       << ReadFloat(o, "qoe_rloss", &v->qoe_rloss, lo, hi, 0.1f);
  line << " qoe_rloss_sharevideo:"
       << ReadFloat(o, old ? "qoe_rloss_sharevideo" : "qoe_screen_rloss",
                    &v->qoe_screen_rloss, lo, hi, 0.1f);
  line << " qoe_stuck_ratio_video:"
       << ReadFloat(o, old ? "qoe_stuck_ratio_video" : "qoe_video_stuck_ratio",
                    &v->qoe_video_stuck_ratio, lo, hi, 0.6f);
  line << " qoe_stuck_ratio_audio:"
       << ReadFloat(o, old ? "qoe_stuck_ratio_audio" : "qoe_audio_stuck_ratio",
                    &v->qoe_audio_stuck_ratio, lo, hi, 0.3f);
  line << " qoe_stuck_ratio_sharevideo:"
       << ReadFloat(
              o, old ? "qoe_stuck_ratio_sharevideo" : "qoe_screen_stuck_ratio",
              &v->qoe_screen_stuck_ratio, lo, hi, 0.8f);
  line << " qoe_e2edly:"
       << ReadInt(o, "qoe_e2edly", &v->qoe_e2edly, kAnyMin, kAnyMax, 1200);
  ReadInt(o, "qoe_e2edly_sharevideo", &v->qoe_e2edly_sharevideo);
  line << " cpu_usage_threshold:"
       << ReadFloat(o, "cpu_usage_threshold", &v->cpu_usage_threshold, lo, hi,
                    0.8f);
  line << " bw_extreme_low_thresh:"
       << ReadInt(o, "bw_extreme_low_thresh", &v->bw_extreme_low_thresh,
                  kAnyMin, kAnyMax, 100);
  line << " bw_low_thresh:"
       << ReadInt(o, "bw_low_thresh", &v->bw_low_thresh, kAnyMin, kAnyMax, 300);
  line << " bw_low_addtion:"
       << ReadInt(o, "bw_low_addtion", &v->bw_low_addtion, kAnyMin, kAnyMax,
                  200);
  line << " bw_share_region:"
       << ReadInt(o, "bw_share_region", &v->bw_share_region, kAnyMin, kAnyMax,
                  50);
  line << " bw_continuous_thresh:"
       << ReadInt(o, "bw_continuous_thresh", &v->bw_continuous_thresh, kAnyMin,
                  kAnyMax, 4);
  config_readers::LogInfo(line.str());
}

void ParseNtpSyncSection(const Json::Value& object, NBRVnmConfig* v) {
  const Json::Value* o = config_readers::Member(object, "ntp_sync");
  if (o == nullptr)
    return;
  config_readers::ReadInt(*o, "remote_ntp_sync_duration",
                          &v->remote_ntp_sync_duration, 0, 180000);
  int32_t stable = 0;
  if (config_readers::ReadRawInt(*o, "use_stable_remote_ntp_offset", &stable))
    v->use_stable_remote_ntp_offset = stable != 0;
}

void ParseExlowBandwidthSection(const Json::Value& object, NBRVnmConfig* v) {
  using config_readers::ReadBool;
  using config_readers::ReadFloat;
  using config_readers::ReadInt;
  const Json::Value* obj = config_readers::Member(object, "exlow_bandwidth");
  if (obj == nullptr)
    return;
  const Json::Value& o = *obj;
  config_readers::ConfigLine line;
  line << "Config extreme bandwidth support, enable:"
       << ReadBool(o, "enable_extreme_low_bandwidth_support",
                   &v->enable_extreme_low_bandwidth_support);
  line << ", video_low:"
       << ReadInt(o, "report_control_video_low_threshold",
                  &v->report_control_video_low_threshold, 20, 300);
  line << ", audio_low:"
       << ReadInt(o, "report_control_audio_low_threshold",
                  &v->report_control_audio_low_threshold, 20, 300);
  line << ", video_exlow:"
       << ReadInt(o, "report_control_video_exlow_threshold",
                  &v->report_control_video_exlow_threshold, 10, 100);
  line << ", audio_exlow:"
       << ReadInt(o, "report_control_audio_exlow_threshold",
                  &v->report_control_audio_exlow_threshold, 10, 100);
  line << ", exlow_stop_report:"
       << ReadBool(o, "report_control_exlow_stop_report",
                   &v->report_control_exlow_stop_report);
  line << ", audio_exlow_recover:"
       << ReadInt(o, "report_control_audio_exlow_recover_threshold",
                  &v->report_control_audio_exlow_recover_threshold, 10, 100);
  line << ", video_exlow_recover:"
       << ReadInt(o, "report_control_video_exlow_recover_threshold",
                  &v->report_control_video_exlow_recover_threshold, 10, 200);
  line << ", tccfb_bandwidth:"
       << ReadInt(o, "tccfb_control_bandwidth_threshold",
                  &v->tccfb_control_bandwidth_threshold, 10000, 100000);
  line << ", tccfb_interval_ms:"
       << ReadInt(o, "tccfb_control_interval_ms", &v->tccfb_control_interval_ms,
                  50, 50000);
  line << ", tccfb_interval_factor:"
       << ReadFloat(o, "tccfb_control_interval_factor",
                    &v->tccfb_control_interval_factor, 0.1, 10.0);
  config_readers::LogWarning(line.str());
}

}  // namespace nbr
