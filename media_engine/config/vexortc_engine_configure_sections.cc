// Readers of the ANM, VNM (both layouts), engine_network history and
// redundancy, and engine_VPM sections.
#include <string>
#include <utility>

#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/config/vexortc_engine_configure_readers.h"

namespace nbr {
namespace config_sections {

using config_readers::ConfigLine;
using config_readers::Member;
using config_readers::ObjectMember;
using config_readers::ReadBool;
using config_readers::ReadFloat;
using config_readers::ReadInt;

const char* OptionalBoolText(const std::optional<bool>& value) {
  if (!value)
    return "none";
  return *value ? "true" : "false";
}

const Json::Value* VnmObject(const Json::Value& root) {
  const Json::Value* vnm = Member(root, "VNM");
  return vnm != nullptr ? vnm : Member(root, "engine_VNM");
}

// ANM jitter-buffer keys (step 4). `peak`, `hist` and `plc` are the objects
// of the three groups (the jitter-buffer object itself in the old layout).
void ReadAnmJitterBuffer(const Json::Value& jb,
                         const Json::Value& peak,
                         const Json::Value& hist,
                         const Json::Value& plc,
                         bool old_layout,
                         NBRAnmConfig* a) {
  ConfigLine line;
  ConfigLine vc;
  const int32_t maxpacket =
      ReadInt(jb, "maxpacket", &a->maxpacket, config_readers::kAnyMin,
              config_readers::kAnyMax, 100);
  const int32_t maxdelay =
      ReadInt(jb, "maxdelay", &a->maxdelay, config_readers::kAnyMin,
              config_readers::kAnyMax, 1280);
  const int32_t buffer_level =
      ReadInt(jb, old_layout ? "bufferlevel" : "buffer_level", &a->buffer_level,
              config_readers::kAnyMin, config_readers::kAnyMax, 12);
  ReadInt(jb, "buffer_level_range", &a->buffer_level_range, 4, 12);
  ReadBool(jb, "enable_adapt_scale", &a->enable_adapt_scale);
  const int32_t stall =
      ReadInt(jb, old_layout ? "stall_thld" : "audio_stall_thresh",
              &a->audio_stall_thresh, config_readers::kAnyMin,
              config_readers::kAnyMax, 80);
  const int32_t nack_threshold = ReadInt(jb, "nack_threshold_packets",
                                         &a->nack_threshold_packets, 0, 20, 2);
  // Peak-detector group.
  const bool multi_check =
      ReadBool(peak, "enable_multi_check_peak", &a->enable_multi_check_peak);
  const bool optimized_peak =
      ReadBool(peak, "jb_optimized_peak", &a->jb_optimized_peak, true);
  const bool ignore_reordered =
      ReadBool(peak, "jb_peak_ignore_reordered", &a->jb_peak_ignore_reordered);
  struct PeakKey {
    const char* key;
    std::optional<int32_t>* field;
    int64_t hi;
    int32_t shown;
  } peaks[] = {
      {"peak_min_peak_hold_ms_level0", &a->peak_min_peak_hold_ms_level0, 100000,
       4000},
      {"peak_max_peak_hold_ms_level0", &a->peak_max_peak_hold_ms_level0, 100000,
       10000},
      {"peak_max_peak_height_ms_level0", &a->peak_max_peak_height_ms_level0,
       10000, 5000},
      {"peak_min_peak_hold_ms_level1", &a->peak_min_peak_hold_ms_level1, 100000,
       8000},
      {"peak_max_peak_hold_ms_level1", &a->peak_max_peak_hold_ms_level1, 200000,
       20000},
      {"peak_max_peak_height_ms_level1", &a->peak_max_peak_height_ms_level1,
       4000, 400},
      {"peak_min_peak_hold_ms_level2", &a->peak_min_peak_hold_ms_level2, 200000,
       30000},
      {"peak_max_peak_hold_ms_level2", &a->peak_max_peak_hold_ms_level2, 300000,
       50000},
      {"peak_max_peak_height_ms_level2", &a->peak_max_peak_height_ms_level2,
       2000, 200},
  };
  int32_t peak_values[9];
  for (int i = 0; i < 9; ++i) {
    peak_values[i] = ReadInt(peak, peaks[i].key, peaks[i].field, 0, peaks[i].hi,
                             peaks[i].shown);
  }
  // Histogram group.
  const bool disorder =
      ReadBool(hist, "jb_disorder_hist", &a->jb_disorder_hist, true);
  const float limit_probability = ReadFloat(
      hist, "limit_probability", &a->limit_probability, 0.5, 0.995, 0.97f);
  const int32_t cover = ReadInt(hist, "jb_cover_high_jitter_ms",
                                &a->jb_cover_high_jitter_ms, 100, 5120, 2560);
  const bool quick = ReadBool(hist, "enable_quick_respond_histogram",
                              &a->enable_quick_respond_histogram);
  const int32_t quick_version =
      ReadInt(hist, "quick_respond_histogram_version",
              &a->quick_respond_histogram_version, 0, 2000, 0);
  const float up_alpha =
      ReadFloat(hist, "quick_respond_up_alpha", &a->quick_respond_up_alpha,
                0.98, 0.995, 0.99f);
  const float up_alpha_default =
      ReadFloat(hist, "quick_respond_up_alpha_default",
                &a->quick_respond_up_alpha_default, 0.99, 0.9993, 0.995f);
  const int32_t qr_min_delay =
      ReadInt(hist, "qr_adaptive_min_packets_current_delay",
              &a->qr_adaptive_min_packets_current_delay, 0, 50, 8);
  const int32_t qr_max_delay =
      ReadInt(hist, "qr_adaptive_max_packets_current_delay",
              &a->qr_adaptive_max_packets_current_delay, 0, 100, 24);
  const int32_t qr_min_iat =
      ReadInt(hist, "qr_adaptive_min_packets_current_iat",
              &a->qr_adaptive_min_packets_current_iat, 0, 50, 8);
  const int32_t qr_max_iat =
      ReadInt(hist, "qr_adaptive_max_packets_current_iat",
              &a->qr_adaptive_max_packets_current_iat, 0, 100, 32);
  const int32_t max_history =
      ReadInt(hist, "max_history_ms", &a->max_history_ms, 0, 4001, 2000);
  const int32_t nack_mode =
      ReadInt(jb, "audio_nack_mode", &a->audio_nack_mode, -1, 3, 0);
  // Concealment group.
  const int32_t plc_hold =
      ReadInt(plc, "plc_hold_ms", &a->plc_hold_ms, 0, 60000, 10000);
  const int32_t plc_min_delay =
      ReadInt(plc, "plc_min_delay_ms", &a->plc_min_delay_ms, 0, 2000, 120);
  const int32_t plc_fb = ReadInt(plc, "max_plc_fb_consecutive_num",
                                 &a->max_plc_fb_consecutive_num, 0, 30, 8);
  const bool no_flush =
      ReadBool(jb, "disable_neteq_flush", &a->disable_neteq_flush);
  const int32_t max_nack = ReadInt(jb, "max_nack_request_times",
                                   &a->max_nack_request_times, -1, 50, 15);
  const bool hold_dtx =
      ReadBool(jb, "enable_jb_hold_in_dtx", &a->enable_jb_hold_in_dtx);
  const int32_t force_play =
      ReadInt(jb, "force_play_threshold_ms", &a->force_play_threshold_ms, 0,
              100000000, 0);
  const int32_t min_delay =
      ReadInt(jb, "jb_min_delay_ms", &a->jb_min_delay_ms, -1, 20000, 80);
  const int32_t screen_min_delay =
      ReadInt(jb, "jb_screen_audio_min_delay_ms",
              &a->jb_screen_audio_min_delay_ms, 0, 1000, 80);
  const bool not_stretch = ReadBool(jb, "jb_not_stretch_in_dtx_cng",
                                    &a->jb_not_stretch_in_dtx_cng, true);
  const bool rm_dup = ReadBool(jb, "jb_rm_duplicates", &a->jb_rm_duplicates);
  const bool share_dtx = ReadBool(jb, "jb_share_dtx_constraint_avsync",
                                  &a->jb_share_dtx_constraint_avsync);
  const int32_t declined = ReadInt(jb, "min_declined_interval_ms",
                                   &a->min_declined_interval_ms, 0, 5000, 1000);
  ReadBool(jb, "enable_rtx_handling", &a->enable_rtx_handling);
  const bool unit_ms = ReadBool(jb, "enable_target_level_unit_ms",
                                &a->enable_target_level_unit_ms);
  const bool aging = ReadBool(jb, "jb_adapt_aging", &a->jb_adapt_aging);
  const int32_t lt_mute = ReadInt(jb, "local_audio_lt_mute_ms",
                                  &a->local_audio_lt_mute_ms, 0, 600000, 0);
  const int32_t rm_gain = ReadInt(jb, "rm_duplicates_gain_ms",
                                  &a->rm_duplicates_gain_ms, 0, 1000, 0);
  const int32_t span =
      ReadInt(jb, "max_span_delay_ms", &a->max_span_delay_ms, 0, 100000, 0);
  const int32_t scale_interval = ReadInt(
      jb, "min_time_scale_interval", &a->min_time_scale_interval, 6, 100, 6);
  const int32_t outlier = ReadInt(jb, "outlier_index_threshold",
                                  &a->outlier_index_threshold, 0, 100, 0);
  const bool reordered_pct =
      ReadBool(jb, "adapt_reordered_hist_pct", &a->adapt_reordered_hist_pct);
  const bool new_iat =
      ReadBool(jb, "new_iat_calculation", &a->new_iat_calculation);
  const int32_t level_shift =
      ReadInt(jb, "level_shift_threshold", &a->level_shift_threshold);
  const bool opt_no_mute =
      ReadBool(jb, "delay_opt_when_no_mute", &a->delay_opt_when_no_mute);

  line << "Config neteq: max_packet_num: " << maxpacket
       << " max_jb_delay: " << maxdelay << " buffer_level: " << buffer_level
       << " audio_stall_thld:" << stall
       << " min_time_scale_interval: " << scale_interval
       << " enable_multi_check_peak: " << multi_check;
  for (int i = 0; i < 9; ++i) {
    line << " " << peaks[i].key << (i == 2 ? ":" : ": ") << peak_values[i];
  }
  line << " enable_quick_respond_histogram: " << quick
       << " quick_respond_histogram_version: " << quick_version
       << " quick_respond_up_alpha: " << up_alpha
       << " quick_respond_up_alpha_default: " << up_alpha_default
       << " qr_adaptive_min_packets_current_delay: " << qr_min_delay
       << " qr_adaptive_max_packets_current_delay: " << qr_max_delay
       << " qr_adaptive_min_packets_current_iat: " << qr_min_iat
       << " qr_adaptive_max_packets_current_iat: " << qr_max_iat
       << " nack_threshold_packets: " << nack_threshold
       << " audio_nack_mode: " << nack_mode << " plc_hold_ms: " << plc_hold
       << " plc_min_delay_ms: " << plc_min_delay
       << " max_plc_fb_consecutive_num: " << plc_fb
       << " disable_neteq_flush: " << no_flush
       << " limit_probability: " << limit_probability
       << " max_history_ms: " << max_history
       << " max_nack_request_times: " << max_nack
       << " enable_jb_hold_in_dtx: " << hold_dtx
       << " force_play_threshold_ms: " << force_play
       << "Config vc jb_min_delay_ms:" << min_delay
       << " screen_audio_min_delay_ms:" << screen_min_delay
       << " jb_share_dtx_constraint_avsync:" << share_dtx
       << " jb_not_stretch_in_dtx_cng:" << not_stretch
       << " jb_rm_duplicates:" << rm_dup
       << " jb_optimized_peak:" << optimized_peak
       << " jb_cover_high_jitter_ms:" << cover
       << " jb_disorder_hist:" << disorder
       << " min_declined_interval_ms_:" << declined
       << " jb_peak_ignore_reordered:" << ignore_reordered
       << " enable_target_level_unit_ms: " << unit_ms
       << " jb_adapt_aging:" << aging << " local_audio_lt_mute_ms:" << lt_mute
       << " rm_duplicates_gain_ms:" << rm_gain << " max_span_delay_ms:" << span
       << " outlier_index_threshold:" << outlier
       << " adapt_reordered_hist_pct:" << reordered_pct
       << " new_iat_calculation:" << new_iat
       << " level_shift_threshold:" << level_shift
       << " delay_opt_when_no_mute:" << opt_no_mute;
  config_readers::LogWarning(line.str());
}

void ReadAudioForwardRetransmit(const Json::Value& o,
                                bool old_layout,
                                NBRAnmConfig* a) {
  const bool enable = ReadBool(o, "support_audio_forward_retransmit",
                               &a->support_audio_forward_retransmit);
  const float once =
      ReadFloat(o, "threshold_once", &a->threshold_once, 0.001, 0.5, 0.1f);
  const float twice =
      ReadFloat(o, "threshold_twice", &a->threshold_twice, 0.001, 0.5, 0.25f);
  const float thrice =
      ReadFloat(o, old_layout ? "threshold_thice" : "threshold_thrice",
                &a->threshold_thrice, 0.001, 0.8, 0.55f);
  const float fourth = ReadFloat(o, "threshold_fourth", &a->threshold_fourth,
                                 0.001, 1.0001, 1.0f);
  const int32_t max_delay =
      ReadInt(o, old_layout ? "allow_maxdelay" : "allow_delay_max",
              &a->allow_delay_max, 0, 5000, 400);
  const int32_t low_rtt = ReadInt(o, "low_rtt", &a->low_rtt, 0, 500, 100);
  const int32_t high_rtt = ReadInt(o, "high_rtt", &a->high_rtt, 0, 500, 400);
  const int32_t max_kbps = ReadInt(
      o, old_layout ? "max_audio_retransmit_kbps" : "audio_retrans_max_kbps",
      &a->audio_retrans_max_kbps, 0, 1500, 280);
  ConfigLine line;
  line << "Config audio_forward_retransmit enable:" << enable
       << " threshold_once:" << once << " threshold_twice:" << twice
       << " threshold_thice:" << thrice << " threshold_fourth:" << fourth
       << " allow_maxdelay:" << max_delay << " low_rtt:" << low_rtt
       << " high_rtt:" << high_rtt << " max_audio_retransmit_kbps:" << max_kbps;
  config_readers::LogWarning(line.str());
}

}  // namespace config_sections

void ParseAnmSection(const Json::Value& root,
                     NBRAnmConfig* a,
                     bool old_layout) {
  using config_readers::Member;
  using config_readers::ReadBool;
  using config_readers::ReadInt;
  const Json::Value* section = Member(root, "ANM");
  if (section == nullptr)
    section = Member(root, "engine_ANM");
  if (section != nullptr) {
    const Json::Value& anm = *section;
    const Json::Value* codec = Member(anm, old_layout ? "opus" : "codec");
    if (codec != nullptr) {
      ReadBool(*codec, "useInbandfec", &a->useInbandfec);
      ReadInt(*codec, "inbandfecMode", &a->inbandfecMode);
      ReadBool(*codec, old_layout ? "usedtx" : "use_dtx", &a->use_dtx);
      ReadBool(*codec, "dtxsetzero", &a->dtxsetzero);
      ReadInt(*codec, "mode", &a->mode);
      ReadInt(*codec, "EncDownBitrate", &a->EncDownBitrate);
    }
    const Json::Value* enc = nullptr;
    if (old_layout || Member(anm, "codec") == nullptr)
      enc = Member(anm, "enc_param");
    else
      enc = Member(*Member(anm, "codec"), "enc_param");
    if (enc != nullptr) {
      ReadInt(*enc, "sr", &a->sr);
      ReadInt(*enc, "chn", &a->chn);
      ReadInt(*enc, "bitrate", &a->bitrate);
      ReadInt(*enc, "minbitrate", &a->minbitrate);
    }
    const Json::Value* jb = Member(anm, "jb_param");
    if (jb == nullptr)
      jb = Member(anm, "jitterbuffer");
    if (jb != nullptr) {
      const Json::Value* peak = jb;
      const Json::Value* hist = jb;
      const Json::Value* plc = jb;
      if (!old_layout) {
        if (const Json::Value* o = Member(*jb, "peak_detector"))
          peak = o;
        if (const Json::Value* o = Member(*jb, "histogram"))
          hist = o;
        if (const Json::Value* o = Member(*jb, "plc"))
          plc = o;
      }
      config_sections::ReadAnmJitterBuffer(*jb, *peak, *hist, *plc, old_layout,
                                           a);
    }
    a->default_audio_codec = "opus";
    if (old_layout) {
      config_readers::ReadString(anm, "default_audio_codec",
                                 &a->default_audio_codec);
    } else if (enc != nullptr) {
      config_readers::ReadString(*enc, "default_audio_codec",
                                 &a->default_audio_codec);
    }
    ReadInt(anm, "max_active_streams", &a->max_active_streams, 0, 2000);
  }
  if (old_layout) {
    const Json::Value* engine = Member(root, "engine_rtcAudioEngine");
    const Json::Value* screen =
        engine != nullptr ? Member(*engine, "screenaudio") : nullptr;
    if (screen != nullptr)
      ReadBool(*screen, "mline_enable", &a->enable_screen_mline);
  } else if (section != nullptr) {
    ReadBool(*section, "enable_screen_mline", &a->enable_screen_mline);
  }
  if (section != nullptr) {
    if (const Json::Value* retrans = Member(*section, "retrans")) {
      if (const Json::Value* o = Member(*retrans, "request")) {
        ReadInt(*o, "audio_nack_mode", &a->audio_nack_mode, -1, 3);
        ReadInt(*o, "audio_nack_thresh_packets", &a->nack_threshold_packets, 0,
                20);
        ReadInt(*o, "audio_nack_request_max_times", &a->max_nack_request_times,
                -1, 50);
      }
      if (const Json::Value* o = Member(*retrans, "response")) {
        ReadInt(*o, "audio_resend_opt_retries", &a->audio_resend_opt_retries, 0,
                5);
        ReadInt(*o, "audio_dtx_nack_delay_max_ms",
                &a->audio_dtx_nack_delay_max_ms, -1, 10000);
      }
    }
    if (const Json::Value* fec = Member(*section, "fec")) {
      ReadBool(*fec, "useInbandfec", &a->useInbandfec);
      ReadInt(*fec, "audio_matrix_max_num", &a->audio_matrix_max_num, 1, 20);
      ReadInt(*fec, "audio_fec_default_num", &a->audio_fec_default_num, 0, 20);
      ReadBool(*fec, "enable_dtx_fec_mode", &a->enable_dtx_fec_mode);
      ReadInt(*fec, "audio_fec_max_times", &a->audio_fec_max_times, 0, 5);
    }
  }
  const Json::Value* forward = nullptr;
  if (old_layout)
    forward = Member(root, "audio_forwardretransmit");
  else if (section != nullptr)
    forward = Member(*section, "audio_forwardretransmit");
  if (forward != nullptr)
    config_sections::ReadAudioForwardRetransmit(*forward, old_layout, a);
  config_readers::ConfigLine line;
  line << "ANM config:"
       << "use dtx: " << config_sections::OptionalBoolText(a->use_dtx)
       << ", use inband fec: "
       << config_sections::OptionalBoolText(a->useInbandfec)
       << ", enable mline: "
       << config_sections::OptionalBoolText(a->enable_screen_mline);
  config_readers::LogWarning(line.str());
}

void ParseVnmSection(const Json::Value& root, NBRVnmConfig* v) {
  using config_readers::ConfigLine;
  using config_readers::kAnyMax;
  using config_readers::kAnyMin;
  using config_readers::Member;
  using config_readers::ReadBool;
  using config_readers::ReadFloat;
  using config_readers::ReadInt;
  const Json::Value* section = config_sections::VnmObject(root);
  if (section == nullptr)
    return;
  const Json::Value& vnm = *section;
  int32_t stall = 500;
  if (config_readers::ReadRawInt(vnm, "video_stall_threshold", &stall)) {
    stall = stall < 0 ? 0 : stall > 4000 ? 4000 : stall;
    v->video_stall_threshold = stall;
  }
  ReadBool(vnm, "enable_network_configure_update",
           &v->enable_network_configure_update);
  config_readers::LogWarning("VNM config: video_stall_threshold: " +
                             std::to_string(stall));
  ParseLossBweSection(vnm, v, true);
  ParseTccBweSection(vnm, v, true);
  if (const Json::Value* netest = Member(vnm, "netest")) {
    const Json::Value& n = *netest;
    ReadInt(n, "padding_compensate_mode", &v->padding_compensate_mode, 0, 3);
    ReadBool(n, "enable_audio_tcc", &v->enable_audio_tcc);
    bool enable = false;
    if (config_readers::ReadRawBool(n, "enable", &enable)) {
      v->enable_netest = enable;
      ConfigLine line;
      line << "Config netest enable:" << enable << " loss_keep:"
           << ReadBool(n, "losskeep_enable", &v->enable_losskeep)
           << " loss_std_small:"
           << ReadInt(n, "loss_std_small", &v->loss_std_small, 0, 1000)
           << " loss_std_big:"
           << ReadInt(n, "loss_std_big", &v->loss_std_big, 0, 1000)
           << " loss_video_maxbr:"
           << ReadInt(n, "loss_video_maxbr", &v->loss_video_maxbr, 0, 10000);
      line << " target_video_maxbr:"
           << ReadInt(n, "target_video_maxbr", &v->target_video_maxbr, 0,
                      1000000);
      line << " net_quality_enable:"
           << ReadBool(n, "net_quality_enable", &v->enable_net_quality_report,
                       true);
      line << " target_video_minbr:"
           << ReadInt(n, "target_video_minbr", &v->target_video_minbr, 0,
                      1000000);
      line << " sendside_bwe_min:"
           << ReadInt(n, "sendside_bwe_min", &v->sendside_bwe_min, 0, 1000000);
      line << " use_video_probe:"
           << ReadBool(n, "use_video_probe", &v->use_video_probe, true);
      line << " first_probe_time_out_ms:"
           << ReadInt(n, "first_probe_time_out_ms", &v->first_probe_time_out_ms,
                      0, 1000000);
      line << " bw_adjust_ratio:"
           << ReadFloat(n, "bw_adjust_ratio", &v->bw_adjust_ratio, 1.0, 9.9,
                        1.08f);
      line << " enable_sendside_reset:"
           << ReadBool(n, "enable_sendside_reset", &v->enable_sendside_reset,
                       true);
      config_readers::LogWarning(line.str());
    }
  }
  ParseRtxLtrSection(vnm, v);
  ParseRtxFecSection(vnm, v, true);
  ParseActiveProberSection(vnm, v, true);
  if (const Json::Value* share = Member(vnm, "share")) {
    const Json::Value& s = *share;
    ReadInt(s, "share_pli_handle_time_ms", &v->share_pli_handle_time_ms, 300,
            20000);
    ReadInt(s, "share_packet_duration_ms", &v->share_packet_duration_ms, 300,
            20000);
    ReadInt(s, "share_max_nack_age_limit_ms", &v->share_max_nack_age_limit_ms,
            300, 20000);
    ReadInt(s, "share_max_wait_for_pframe_ms", &v->share_max_wait_for_pframe_ms,
            300, 20000);
    ReadInt(s, "share_max_wait_for_iframe_ms", &v->share_max_wait_for_iframe_ms,
            300, 20000);
    ReadInt(s, "share_max_video_fec_times", &v->screen_fec_max_times, 0, 5);
    ReadBool(s, "enable_content_type", &v->enable_content_type);
  }
  ParseSendPrioritySection(vnm, v);
  ReadBool(vnm, "enable_ondemand_subscribe", &v->enable_ondemand_subscribe);
  if (const Json::Value* jb = Member(vnm, "jitter_buffer")) {
    ReadInt(*jb, "frame_buffer_accumulation_time_limit",
            &v->frame_buffer_accumulation_time_limit, 0, 50000);
    ReadInt(*jb, "packet_buffer_max_size", &v->packet_buffer_max_size, 0,
            51200);
    ReadBool(*jb, "jb_ts_check_enabled", &v->jb_ts_check_enabled);
  }
  ParseDesiredBwaSection(vnm, v);
  if (const Json::Value* gw = Member(vnm, "rtcmediagateway")) {
    const int32_t pli = ReadInt(*gw, "pli_schedule_time_ms",
                                &v->pli_schedule_time_ms, 0, 120000, -1);
    config_readers::LogWarning("Config mediagateway pli_schedule_time_ms:" +
                               std::to_string(pli));
  }
  ParseNetQualityReportSection(vnm, v, true);
  ParseNtpSyncSection(vnm, v);
  if (const Json::Value* rtp = Member(vnm, "rtp_rtcp")) {
    const bool xr = ReadBool(*rtp, "enable_xr_stream_bitrate_send",
                             &v->enable_xr_stream_bitrate_send);
    config_readers::LogWarning(
        std::string("Config rtp_rtcp, enable_xr_stream_bitrate_send:") +
        (xr ? "1" : "0"));
  }
  ParseExlowBandwidthSection(vnm, v);
  (void)kAnyMin;
  (void)kAnyMax;
}

void ParseNetworkHistoryKeys(const Json::Value& root,
                             NBRHistoryConfig* h,
                             std::optional<bool>* frame_statistic_enable) {
  using config_readers::kAnyMax;
  using config_readers::kAnyMin;
  using config_readers::Member;
  using config_readers::ReadBool;
  using config_readers::ReadInt;
  const Json::Value* net = Member(root, "engine_network");
  if (net == nullptr)
    return;
  if (const Json::Value* o = Member(*net, "history_frame_ctl")) {
    config_readers::ConfigLine line;
    line << "Config engine_network history_frame_ctl "
            "allow_history_frame_control:"
         << ReadBool(*o, "allow_history_frame_control",
                     &h->allow_history_frame_control, true);
    line << " allow_history_forward_send:"
         << ReadBool(*o, "allow_history_forward_send",
                     &h->allow_history_forward_send, true);
    line << " pacerfree_forwardrtx:"
         << ReadBool(*o, "pacerfree_forwardrtx", &h->pacerfree_forwardrtx,
                     true);
    line << " forwardrtx_limit_period_ms:"
         << ReadInt(*o, "forwardrtx_limit_period_ms",
                    &h->forwardrtx_limit_period_ms, kAnyMin, kAnyMax, 0);
    line << " notallowsend_min_unacked_packets:"
         << ReadInt(*o, "notallowsend_min_unacked_packets",
                    &h->notallowsend_min_unacked_packets, kAnyMin, kAnyMax, 10);
    line << " frame_unactive_ms:"
         << ReadInt(*o, "frame_unactive_ms", &h->frame_unactive_ms, kAnyMin,
                    kAnyMax, 5000);
    config_readers::LogWarning(line.str());
  }
  if (const Json::Value* o = Member(*net, "frame_statistic"))
    ReadBool(*o, "enable", frame_statistic_enable);
}

void ParseRedundancyKeys(const Json::Value& root, NBRRedundancyConfig* r) {
  using config_readers::kAnyFloat;
  const Json::Value* net = config_readers::Member(root, "engine_network");
  if (net == nullptr)
    return;
  const float video = config_readers::ReadFloat(
      *net, "video_max_redundant_ratio", &r->video_max_redundant_ratio, 0.0,
      kAnyFloat, 0.0f);
  const float share = config_readers::ReadFloat(
      *net, "share_max_redundant_ratio", &r->share_max_redundant_ratio, 0.0,
      kAnyFloat, 0.0f);
  config_readers::ConfigLine line;
  line << "Config engine_network max_redundant_ratio:"
       << " video_max_redundant_ratio = " << video
       << " share_max_redundant_ratio = " << share;
  config_readers::LogWarning(line.str());
}

void ParseVnmGroupedSection(const Json::Value& root,
                            NBRVnmConfig* v,
                            NBRP2pConfig* p2p,
                            NBRHistoryConfig* history,
                            NBRRedundancyConfig* redundancy,
                            std::optional<bool>* frame_statistic_enable) {
  using config_readers::kAnyFloat;
  using config_readers::Member;
  using config_readers::ReadBool;
  using config_readers::ReadFloat;
  using config_readers::ReadInt;
  const Json::Value* section = config_sections::VnmObject(root);
  if (section == nullptr)
    return;
  const Json::Value& vnm = *section;
  ReadBool(vnm, "enable_network_configure_update",
           &v->enable_network_configure_update);
  if (const Json::Value* bwest = Member(vnm, "bwest")) {
    const Json::Value& b = *bwest;
    ReadInt(b, "bwe_ignore_downlink_time", &v->no_response_downlink_time);
    ReadInt(b, "target_video_minbr", &v->target_video_minbr, 0, 1000000);
    ReadInt(b, "target_video_maxbr", &v->target_video_maxbr, 0, 1000000);
    ReadBool(b, "enable_net_quality_report", &v->enable_net_quality_report);
    ReadInt(b, "sendside_bwe_min", &v->sendside_bwe_min, 0, 1000000);
    ReadInt(b, "enable_bwa", &v->enable_bwa, 0, 3);
    ReadBool(b, "use_video_probe", &v->use_video_probe);
    ReadInt(b, "first_probe_time_out_ms", &v->first_probe_time_out_ms, 0,
            1000000);
    ReadFloat(b, "bw_increase_adjust_ratio", &v->bw_adjust_ratio, 1.0, 9.9);
    ReadBool(b, "enable_audio_tcc", &v->enable_audio_tcc);
    if (const Json::Value* gcc = Member(b, "gcc")) {
      ParseLossBweSection(*gcc, v, false);
      ParseTccBweSection(*gcc, v, false);
    }
    if (const Json::Value* netest = Member(b, "netest")) {
      bool enable = false;
      if (config_readers::ReadRawBool(*netest, "enable_netest", &enable))
        v->enable_netest = enable;
      if (enable) {
        ReadBool(*netest, "enable_losskeep", &v->enable_losskeep);
        ReadInt(*netest, "loss_std_small", &v->loss_std_small, 0, 1000);
        ReadInt(*netest, "loss_std_big", &v->loss_std_big, 0, 1000);
        ReadInt(*netest, "loss_video_maxbr", &v->loss_video_maxbr, 0, 10000);
      }
    }
    ParseActiveProberSection(b, v, false);
  }
  if (const Json::Value* retrans = Member(vnm, "retrans")) {
    if (const Json::Value* req = Member(*retrans, "request")) {
      const Json::Value& r = *req;
      ReadInt(r, "video_nack_request_max_times", &v->max_nack_request_times, 3,
              50);
      ReadInt(r, "video_nack_interval_min_ms", &v->min_nack_interval, 0, 50);
      ReadInt(r, "video_nack_max_age", &v->video_nack_max_age, 0, 100000);
      ReadInt(r, "video_nack_max_num", &v->video_nack_max_num, 0, 100000);
      bool unused = false;
      if (config_readers::ReadRawBool(r, "disable_nack_in_white_box_test",
                                      &unused)) {
        v->disable_nack_in_white_box_test = unused;
        config_readers::LogError(
            "Warning !!!!!!!! disable nack ,check if is white box "
            "test!!!!!!!");
      }
      ReadBool(r, "enable_fec_nack", &v->enable_fec_nack);
      ReadInt(r, "share_max_nack_age_limit_ms", &v->share_max_nack_age_limit_ms,
              300, 20000);
      ReadInt(r, "stop_nack_timer_ms", &v->stop_nack_timer_ms, 0, 100000);
      ReadBool(r, "enable_advanced_nack", &v->enable_advanced_nack);
    }
    if (const Json::Value* resp = Member(*retrans, "response")) {
      const Json::Value& r = *resp;
      ReadInt(r, "resend_max_times", &v->resend_times, 0, 25);
      ReadBool(r, "filter_repeat_resend", &v->filter_repeat_resend);
      ReadInt(r, "disable_rtx_rtt", &v->disable_rtx_rtt, 100, 10000);
      ReadFloat(r, "rtx_rtt_factor", &v->rtx_rtt_factor, 0.3, 2.0);
      ReadInt(r, "rtx_first_rtt", &v->rtx_first_rtt, 1, 1000);
      ReadFloat(r, "video_max_redundant_ratio",
                &redundancy->video_max_redundant_ratio, 0.0, kAnyFloat);
      ReadFloat(r, "share_max_redundant_ratio",
                &redundancy->share_max_redundant_ratio, 0.0, kAnyFloat);
      ReadInt(r, "video_resend_opt_retries", &v->video_resend_opt_retries, 0,
              5);
      ReadInt(r, "share_packet_duration_ms", &v->share_packet_duration_ms, 300,
              20000);
      ReadInt(r, "video_history_buffer_size", &v->video_history_buffer_size, 0,
              100000);
      ReadInt(r, "screen_history_buffer_size", &v->screen_history_buffer_size,
              0, 100000);
      ReadInt(r, "audio_history_buffer_size", &v->audio_history_buffer_size, 0,
              100000);
      ReadBool(r, "enable_erase_packet_after_ack",
               &v->enable_erase_packet_after_ack);
    }
  }
  if (const Json::Value* pacer = Member(vnm, "pacer")) {
    const Json::Value& p = *pacer;
    ReadBool(p, "enable_rtppad_for_padding", &v->enable_rtppad_for_padding);
    ReadBool(p, "enable_p2p_rtppad_for_padding",
             &v->enable_p2p_rtppad_for_padding);
    ReadBool(p, "enable_pacer", &v->pacer_enable);
    ReadInt(p, "pacer_delay", &v->pacer_delay, 10, 10000);
    ReadFloat(p, "pacer_times", &v->pacer_times, 1.0, 10.0);
    ReadBool(p, "pacer_unique_queue", &v->pacer_unique_queue);
    ReadBool(p, "pacer_switch_mode", &v->pacer_switch_mode);
    ReadBool(p, "pacer_enable_stream_pacing", &v->pacer_enable_stream_pacing);
    ReadBool(p, "pacer_enable_feedback_control_for_share",
             &v->pacer_enable_feedback_control_for_share);
    ReadBool(p, "pacer_enable_feedback_control_for_video",
             &v->pacer_enable_feedback_control_for_video);
    ReadBool(p, "p2p_enable_pacer", &p2p->p2p_enable_pacer);
    ReadInt(p, "p2p_max_retransmit_ratio", &p2p->p2p_max_retransmit_ratio);
    ReadBool(p, "is_allow_pacer_oversend", &p2p->is_allow_pacer_oversend);
    ReadInt(p, "p2p_pacer_over_send_rtt_threshold",
            &p2p->p2p_pacer_over_send_rtt_threshold, 0, 1000);
    ReadFloat(p, "p2p_pacer_over_send_loss_threshold",
              &p2p->p2p_pacer_over_send_loss_threshold, 0.0, 1.0);
    ReadInt(p, "p2p_pacer_over_send_min_interval_sec",
            &p2p->p2p_pacer_over_send_min_interval_sec, 0, 1000);
    ReadInt(p, "p2p_pacer_over_send_max_interval_sec",
            &p2p->p2p_pacer_over_send_max_interval_sec, 0, 1000);
    ReadBool(p, "enable_different_drop_threshold",
             &v->enable_different_drop_threshold);
    ReadInt(p, "drop_threshold_delta_ms", &v->drop_threshold_delta_ms);
    ReadBool(p, "use_oldest_queue_to_control_media",
             &v->use_oldest_queue_to_control_media);
    ParsePacerMediaCtrlThres(p, v);
    ReadInt(p, "pacer_buildup_underuse_ms", &v->pacer_buildup_underuse_ms, 0,
            1000);
    ReadInt(p, "pacer_clear_buildup_overuse_cnt",
            &v->pacer_clear_buildup_overuse_cnt, 0, 10);
    ParseSendPrioritySection(p, v);
  }
  if (const Json::Value* pli = Member(vnm, "pli")) {
    if (const Json::Value* req = Member(*pli, "request")) {
      const Json::Value& r = *req;
      ReadInt(r, "max_wait_for_pframe_ms", &v->max_wait_for_pframe_ms);
      ReadInt(r, "max_wait_for_iframe_ms", &v->max_wait_for_iframe_ms);
      ReadInt(r, "p2p_share_max_wait_for_pframe_ms",
              &p2p->p2p_share_max_wait_for_pframe_ms);
      ReadInt(r, "p2p_share_max_wait_for_iframe_ms",
              &p2p->p2p_share_max_wait_for_iframe_ms);
      ReadInt(r, "min_pli_send_time_ms", &v->min_pli_send_time_ms);
      ReadBool(r, "enable_one_pli", &v->one_pli_enabled);
      ReadBool(r, "enable_sp_pli", &v->sp_pli_enabled);
      ReadInt(r, "share_max_wait_for_pframe_ms",
              &v->share_max_wait_for_pframe_ms, 300, 20000);
      ReadInt(r, "share_max_wait_for_iframe_ms",
              &v->share_max_wait_for_iframe_ms, 300, 20000);
      ReadInt(r, "pli_schedule_time_ms", &v->pli_schedule_time_ms, 0, 120000);
      ReadBool(r, "enable_waiting_continuous_pframes",
               &v->enable_waiting_continuous_pframes);
    }
    if (const Json::Value* resp = Member(*pli, "response")) {
      ReadInt(*resp, "min_pli_handle_time_ms", &v->min_pli_handle_time_ms);
      std::optional<int32_t> kbps;
      ReadInt(*resp, "min_pli_extend_handle_bitrate", &kbps, 0, 1000);
      if (kbps)
        v->min_pli_extend_handle_bitrate = *kbps * 1000;
      ReadInt(*resp, "share_pli_handle_time_ms", &v->share_pli_handle_time_ms,
              300, 20000);
    }
  }
  const Json::Value* rtcp = Member(vnm, "rtcp");
  if (rtcp == nullptr)
    rtcp = Member(vnm, "rtp_rtcp");
  if (rtcp != nullptr) {
    ReadInt(*rtcp, "net_feedback_interval", &v->net_feedback_interval, 50,
            10000);
    ReadInt(*rtcp, "audio_report_time_gap", &v->audio_report_time_gap, 100,
            10000);
    ReadInt(*rtcp, "video_report_time_gap", &v->video_report_time_gap, 100,
            10000);
    ReadBool(*rtcp, "enable_content_type", &v->enable_content_type);
    ReadBool(*rtcp, "enable_frame_sequence_range",
             &v->enable_frame_sequence_range);
  }
  ParseRtxFecSection(vnm, v, false);
  if (const Json::Value* strategy = Member(vnm, "strategy")) {
    ReadBool(*strategy, "enable_ondemand_subscribe",
             &v->enable_ondemand_subscribe);
    ReadInt(*strategy, "retran_mode_in_air_play", &v->retran_mode_in_air_play,
            0, 2);
    ReadBool(*strategy, "enable_air_play_up_policy",
             &v->enable_air_play_up_policy);
  }
  ParseRtxLtrSection(vnm, v);
  ParseDesiredBwaSection(vnm, v);
  ParseNetQualityReportSection(vnm, v, false);
  {
    std::optional<bool> xr;
    bool shown = false;
    if (const Json::Value* rtp = Member(vnm, "rtp_rtcp")) {
      shown = ReadBool(*rtp, "enable_xr_stream_bitrate_send", &xr);
      if (xr)
        v->enable_xr_stream_bitrate_send = xr;
    }
    config_readers::LogWarning(
        std::string("Config rtp_rtcp, enable_xr_stream_bitrate_send:") +
        (shown ? "1" : "0"));
  }
  ParseExlowBandwidthSection(vnm, v);
  if (const Json::Value* o = Member(vnm, "history_frame_ctrl")) {
    ReadBool(*o, "allow_history_frame_control",
             &history->allow_history_frame_control);
    ReadBool(*o, "allow_history_forward_send",
             &history->allow_history_forward_send);
    ReadInt(*o, "notallowsend_min_unacked_packets",
            &history->notallowsend_min_unacked_packets);
    ReadInt(*o, "frame_unactive_ms", &history->frame_unactive_ms);
    ReadBool(*o, "pacerfree_forwardrtx", &history->pacerfree_forwardrtx);
    ReadInt(*o, "forwardrtx_limit_period_ms",
            &history->forwardrtx_limit_period_ms);
  }
  if (const Json::Value* o = Member(vnm, "frame_statistic"))
    ReadBool(*o, "enable", frame_statistic_enable);
  ParseNtpSyncSection(vnm, v);
}

}  // namespace nbr
