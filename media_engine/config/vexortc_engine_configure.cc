#include "media_engine/config/vexortc_engine_configure.h"

#include <errno.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

#include "base/rtc/json.h"
#include "media_engine/config/vexortc_engine_configure_readers.h"

namespace nbr {
namespace engine_configure {

using config_readers::Member;
using config_readers::ObjectMember;
using config_readers::ReadBool;
using config_readers::ReadFloat;
using config_readers::ReadInt;
using config_readers::ReadString;

// Comments allowed, any value as the root; the reader never throws for a
// bad text (it reports failure), but the library may throw on resource
// exhaustion, which is treated as a bad text.
bool ParseDocument(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  builder["stackLimit"] = 200;
  try {
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), root, &errors);
  } catch (...) {
    return false;
  }
}

// Steps shared by both entries: parse, the test override and the layout.
// False (after its log line) when the text is not JSON.
bool PrepareRoot(const std::string& text, Json::Value* root, bool* old_layout) {
  if (!ParseDocument(text, root)) {
    config_readers::LogError("Failed Parse VexoRTC-Engine ");
    return false;
  }
  const Json::Value* fix = Member(*root, "fix_config_test");
  if (fix != nullptr && (fix->isObject() || fix->isArray()) &&
      fix->size() > 0) {
    config_readers::LogWarning("fix_config_test config set!");
    Json::Value replacement = *fix;
    *root = std::move(replacement);
  }
  *old_layout = true;
  const Json::Value* vnm = Member(*root, "VNM");
  if (vnm == nullptr)
    vnm = Member(*root, "engine_VNM");
  if (vnm != nullptr) {
    bool value = true;
    if (config_readers::ReadRawBool(*vnm, "use_old_configure", &value))
      *old_layout = value;
  }
  config_readers::LogWarning(std::string("use_old_configure: ") +
                             (*old_layout ? "1" : "0"));
  return true;
}

void ReadEngineNetwork(const Json::Value& root,
                       bool old_layout,
                       NBRP2pConfig* p2p) {
  const Json::Value* net = ObjectMember(root, "engine_network");
  if (net == nullptr)
    return;
  const Json::Value& n = *net;
  ReadBool(n, "p2p_disable_hw_encode", &p2p->p2p_disable_hw_encode);
  ReadBool(n, "disable_hw_decode", &p2p->disable_hw_decode);
  ReadInt(n, "max_encode_bits_for_p2p", &p2p->max_encode_bits_for_p2p);
  ReadInt(n, "max_encode_bits_for_relay", &p2p->max_encode_bits_for_relay);
  ReadInt(n, "max_encode_fps_for_p2p", &p2p->max_encode_fps_for_p2p);
  ReadInt(n, "max_encode_fps_for_relay", &p2p->max_encode_fps_for_relay);
  ReadBool(n, "p2p_enable_bitrate_adjuster", &p2p->p2p_enable_bitrate_adjuster);
  ReadBool(n, "p2p_enable_drop_duplicate", &p2p->p2p_enable_drop_duplicate);
  if (old_layout) {
    ReadInt(n, "p2p_max_retransmit_ratio", &p2p->p2p_max_retransmit_ratio);
    ReadBool(n, "p2p_enable_pacer", &p2p->p2p_enable_pacer);
    ReadInt(n, "p2p_share_max_wait_for_pframe_ms",
            &p2p->p2p_share_max_wait_for_pframe_ms);
    ReadInt(n, "p2p_share_max_wait_for_iframe_ms",
            &p2p->p2p_share_max_wait_for_iframe_ms);
    ReadBool(n, "is_allow_pacer_oversend", &p2p->is_allow_pacer_oversend);
    ReadInt(n, "p2p_pacer_over_send_rtt_threshold",
            &p2p->p2p_pacer_over_send_rtt_threshold, 0, 1000);
    ReadFloat(n, "p2p_pacer_over_send_loss_threshold",
              &p2p->p2p_pacer_over_send_loss_threshold, 0.0, 1.0);
    ReadInt(n, "p2p_pacer_over_send_min_interval_sec",
            &p2p->p2p_pacer_over_send_min_interval_sec, 0, 1000);
    ReadInt(n, "p2p_pacer_over_send_max_interval_sec",
            &p2p->p2p_pacer_over_send_max_interval_sec, 0, 1000);
  }
  ReadInt(n, "p2p_pacer_over_send_rtt_continous_threshold",
          &p2p->p2p_pacer_over_send_rtt_continous_threshold, 0, 60000);
}

// Video codec sub-record (codec section steps 1 to 10).
void ReadVideoCodecSection(const Json::Value& root, NBRVideoCodecConfig* c) {
  const Json::Value* section = Member(root, "video_codecs");
  if (section == nullptr)
    section = Member(root, "engine_videocodec");
  if (section == nullptr)
    return;
  const Json::Value& s = *section;
  if (const Json::Value* h264 = Member(s, "h264")) {
    const Json::Value& h = *h264;
    ParseThreadsTable(h, &c->h264_threads_table);
    ReadInt(h, "dec_threads", &c->h264_dec_threads);
    if (const Json::Value* hw_enc = Member(h, "hw_enc")) {
      std::optional<bool> enable;
      ReadBool(*hw_enc, "enable", &enable);
      if (enable) {
        c->h264_hw_enc_enable = enable;
        ReadBool(*hw_enc, "enable_hp", &c->h264_hw_enc_enable_hp);
        ReadBool(*hw_enc, "enable_intel", &c->h264_hw_enc_enable_intel);
      }
    }
    if (const Json::Value* hw_dec = Member(h, "hw_dec")) {
      std::optional<bool> enable;
      ReadBool(*hw_dec, "enable", &enable);
      if (enable) {
        c->h264_hw_dec_enable = enable;
        ReadBool(*hw_dec, "enable_hp", &c->h264_hw_dec_enable_hp);
        ReadBool(*hw_dec, "enable_egl_lock", &c->h264_hw_dec_enable_egl_lock);
      }
    }
    ReadBool(h, "enable_x264", &c->h264_enable_x264);
    ReadBool(h, "hw_enc_on_scc", &c->h264_hw_enc_on_scc);
    if (const Json::Value* o = Member(h, "hw_enc_on_screen_video"))
      ReadBool(*o, "enable", &c->h264_hw_enc_on_screen_video_enable);
    ReadBool(h, "hashme", &c->h264_hashme);
    if (const Json::Value* x264 = Member(h, "x264")) {
      ReadBool(*x264, "enable", &c->h264_enable_x264);
      ReadString(*x264, "slowest_preset", &c->x264_slowest_preset);
    }
    if (const Json::Value* v0 = Member(h, "vexovc0")) {
      ReadBool(*v0, "enable", &c->h264_vexovc0_enable);
      ReadString(*v0, "slowest_preset", &c->vexovc0_slowest_preset);
    }
    if (const Json::Value* oh = Member(h, "openh264"))
      ReadString(*oh, "slowest_preset", &c->openh264_slowest_preset);
    ReadBool(h, "enable_h264_sw_hp", &c->h264_enable_h264_sw_hp);
    ReadInt(h, "pli_interval", &c->h264_pli_interval);
  }
  ReadString(s, "recommended_impl", &c->recommended_impl);
  ReadBool(s, "disable_hwdec_fallback", &c->disable_hwdec_fallback);
  ReadInt(s, "temporal_layer_num", &c->temporal_layer_num);
  ReadBool(s, "svc_encoder_dynamic_change", &c->svc_encoder_dynamic_change);
  if (const Json::Value* svc = Member(s, "svc")) {
    ReadInt(*svc, "temporal_layer_num", &c->temporal_layer_num);
    ReadInt(*svc, "temporal_layer_num_scc", &c->temporal_layer_num_scc);
    ReadInt(*svc, "temporal_layer_num_screen_video",
            &c->temporal_layer_num_screen_video);
    ReadInt(*svc, "temporal_layer_num_p2p", &c->temporal_layer_num_p2p);
    ReadBool(*svc, "enable_auto_svc_based_on_receiver_count",
             &c->svc_encoder_dynamic_change);
    ReadBool(*svc, "enable_auto_svc_based_on_target_framerate",
             &c->enable_auto_svc_based_on_target_framerate);
    ReadInt(*svc, "base_layer_min_framerate", &c->base_layer_min_framerate);
  }
  ReadInt(s, "hw_encode_min_dimension", &c->hw_encode_min_dimension);
  ReadBool(s, "enable_hw_encoder", &c->hw_encoder_enable);
  ReadBool(s, "hw_enc_on_screen_cast", &c->hw_enc_on_screen_cast);
  if (const Json::Value* roi = Member(s, "roi")) {
    ReadBool(*roi, "enable", &c->roi_enable);
    ReadBool(*roi, "hw_enc", &c->roi_hw_enc);
  }
  ReadBool(s, "dynamic_codec_selection", &c->dynamic_codec_selection);
  ReadBool(s, "encoder_failure_tracking", &c->encoder_failure_tracking);
  ReadBool(s, "first_layer_aux_mode", &c->first_layer_aux_mode);
  ReadInt(s, "hw_decode_min_dimension", &c->hw_decode_min_dimension);
  ReadFloat(s, "hw_decode_max_aspect_ratio", &c->hw_decode_max_aspect_ratio);
  ReadFloat(s, "hw_decode_min_aspect_ratio", &c->hw_decode_min_aspect_ratio);
  ReadBool(s, "hw_decode_smooth_output", &c->hw_decode_smooth_output);
  ReadBool(s, "hw_decode_yuv_output", &c->hw_decode_yuv_output);
  ReadInt(s, "decode_thread_priority", &c->decode_thread_priority, 0, 5);
  ReadInt(s, "encode_thread_priority", &c->encode_thread_priority);
  if (const Json::Value* v1 = Member(s, "vexovc1")) {
    const Json::Value& v = *v1;
    ParseThreadsTable(v, &c->vexovc1_threads_table);
    ReadInt(v, "dec_threads", &c->vexovc1_dec_threads);
    if (const Json::Value* o = Member(v, "sw_enc")) {
      ReadBool(*o, "enable", &c->vexovc1_sw_enc_enable);
      ReadString(*o, "slowest_preset", &c->vexovc1_slowest_preset);
      ReadInt(*o, "slow_max_pixels", &c->slow_max_pixels);
      ReadInt(*o, "medium_max_pixels", &c->medium_max_pixels);
      ReadInt(*o, "fast_max_pixels", &c->fast_max_pixels);
    }
    if (const Json::Value* o = Member(v, "sw_dec")) {
      ReadBool(*o, "enable", &c->vexovc1_sw_dec_enable);
      ReadBool(*o, "enable_ffmpeg", &c->vexovc1_sw_dec_enable_ffmpeg);
    }
    if (const Json::Value* o = Member(v, "hw_enc")) {
      ReadBool(*o, "enable", &c->vexovc1_hw_enc_enable);
      ReadBool(*o, "enable_intel", &c->vexovc1_hw_enc_enable_intel);
    }
    if (const Json::Value* o = Member(v, "hw_dec")) {
      ReadBool(*o, "enable", &c->vexovc1_hw_dec_enable);
      ReadBool(*o, "enable_egl_lock", &c->vexovc1_hw_dec_enable_egl_lock);
    }
    if (const Json::Value* o = Member(v, "sw_enc_scc")) {
      ReadBool(*o, "enable", &c->vexovc1_sw_enc_scc_enable);
      ReadInt(*o, "MaxQp", &c->sw_enc_scc_MaxQp);
      ReadInt(*o, "MinQp", &c->sw_enc_scc_MinQp);
      ReadInt(*o, "DefaultQp", &c->sw_enc_scc_DefaultQp);
    }
    ReadBool(v, "hw_enc_on_scc", &c->vexovc1_hw_enc_on_scc);
    if (const Json::Value* o = Member(v, "sw_enc_on_screen_video"))
      ReadBool(*o, "enable", &c->vexovc1_sw_enc_on_screen_video_enable);
    if (const Json::Value* o = Member(v, "hw_enc_on_screen_video"))
      ReadBool(*o, "enable", &c->vexovc1_hw_enc_on_screen_video_enable);
    ReadBool(v, "enable_changecodec", &c->vexovc1_enable_changecodec);
  }
  if (const Json::Value* scc = Member(s, "vexovc1scc")) {
    ReadBool(*scc, "enable", &c->vexovc1scc_enable);
    if (const Json::Value* o = Member(*scc, "video_content"))
      ReadBool(*o, "enable", &c->vexovc1scc_video_content_enable);
    ReadInt(*scc, "MaxQp", &c->vexovc1scc_MaxQp);
    ReadInt(*scc, "MinQp", &c->vexovc1scc_MinQp);
    ReadInt(*scc, "DefaultQp", &c->vexovc1scc_DefaultQp);
    ParseThreadsTable(*scc, &c->vexovc1scc_threads_table);
    ReadInt(*scc, "dec_threads", &c->vexovc1scc_dec_threads);
    ReadInt(*scc, "temporal_layer_num", &c->vexovc1scc_temporal_layer_num);
  }
  if (const Json::Value* qsv = Member(s, "qsv")) {
    ReadInt(*qsv, "SccMaxQp", &c->qsv_SccMaxQp);
    ReadInt(*qsv, "SccMinQp", &c->qsv_SccMinQp);
    ReadInt(*qsv, "temporal_layer_num", &c->temporal_layer_num);
    const Json::Value* array = Member(*qsv, "temporal_layer_array");
    if (array != nullptr && array->isArray() && array->size() == 8) {
      std::vector<int32_t> layers;
      for (const Json::Value& element : *array) {
        int32_t value = 0;
        if (!config_tables::ElementToInt(element, &value))
          break;
        layers.push_back(value);
      }
      // An element that is not a number leaves the whole list unset.
      if (layers.size() == 8)
        c->temporal_layer_array = std::move(layers);
    }
  }
}

void ReadTierTable(const Json::Value& enc_cfg,
                   const char* prefix,
                   EncoderTierTable* table) {
  for (int32_t n = 0; n < 4; ++n) {
    const std::string name = prefix + std::to_string(n);
    const Json::Value* member = Member(enc_cfg, name.c_str());
    if (member == nullptr)
      continue;
    EncoderTierTable::Slot& slot = table->slots[table->count++];
    slot.number = n;
    slot.config = EncoderTierConfig();
    ParseEncoderTierConfig(*member, &slot.config);
  }
}

void ReadTierTables(const Json::Value& root, NBREngineConfigure* local) {
  local->enc_cfg = EncoderTierTable();
  local->enc_cfg.engaged = true;
  local->autoSim = EncoderTierTable();
  local->autoSim.engaged = true;
  const Json::Value* section = Member(root, "engine_videocodec");
  if (section == nullptr)
    return;
  const Json::Value* enc_cfg = ObjectMember(*section, "enc_cfg");
  if (enc_cfg == nullptr)
    return;
  ReadTierTable(*enc_cfg, "enc_", &local->enc_cfg);
  ReadTierTable(*enc_cfg, "autoSim_", &local->autoSim);
}

void ReadSpecialConfig(const Json::Value& root, NBREngineConfigure* local) {
  const Json::Value* section = Member(root, "engine_videocodec");
  const Json::Value* specl =
      section != nullptr ? Member(*section, "specl_cfg") : nullptr;
  if (specl == nullptr)
    return;
  NBREncoderSpecialConfig& e = local->enc_special;
  if (const Json::Value* o = Member(*specl, "enc_call"))
    ReadInt(*o, "idr_interval", &e.idr_interval);
  if (const Json::Value* o = Member(*specl, "enc_adaptiveref")) {
    ReadBool(*o, "enable", &e.adaptiveref_enable);
    ReadInt(*o, "ltrnum", &e.ltrnum);
    ReadInt(*o, "refnum", &e.refnum);
  }
  if (const Json::Value* o = Member(*specl, "enc_lowlatency"))
    ReadBool(*o, "enable_lowlatency_rc", &e.enable_lowlatency_rc);
  if (const Json::Value* o = Member(*specl, "enc_qp_statis"))
    ReadBool(*o, "enable_vexovc1_qp", &e.enable_vexovc1_qp);
  NBRDecoderSpecialConfig& d = local->dec_special;
  if (const Json::Value* o = Member(*specl, "dec_out_params")) {
    ReadBool(*o, "enable_i420_out", &d.enable_i420_out);
    ReadBool(*o, "disable_hw_d3dx", &d.disable_hw_d3dx);
    ReadBool(*o, "disable_vexovc1_hw_d3dx", &d.disable_vexovc1_hw_d3dx);
  }
  if (const Json::Value* o = Member(*specl, "dec_slow_send_strategy")) {
    ReadInt(*o, "max_allowed_cache_frames", &d.max_allowed_cache_frames);
    ReadInt(*o, "sleep_time_in_decoder_idle", &d.sleep_time_in_decoder_idle);
  }
}

// "auto_bitrate": height name to (threshold, kbit/s) pairs, keyed by the
// pixel count of a 16:9 picture of that height.
void ReadAutoBitrate(const Json::Value& table, NBRRateControlConfig* rc) {
  rc->auto_bitrate.emplace();
  if (!table.isObject())
    return;
  std::vector<std::string> names = table.getMemberNames();
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const Json::Value& value = table[name];
    if (!value.isArray())
      continue;
    // The whole name must be a decimal number (no hexadecimal, "inf" or
    // "nan" forms, which strtod would also take).
    if (name.empty() || name.size() > 64 ||
        name.find_first_not_of("0123456789.+-eE ") != std::string::npos) {
      continue;
    }
    char* end = nullptr;
    errno = 0;
    const double height = std::strtod(name.c_str(), &end);
    if (end != name.c_str() + name.size() || !std::isfinite(height))
      continue;
    double pixels = height * height / 9.0 * 16.0;
    if (!std::isfinite(pixels))
      pixels = height != 0 ? std::numeric_limits<double>::infinity() : 0;
    if (pixels > 2147483647.0)
      pixels = 2147483647.0;
    const int32_t key = static_cast<int32_t>(pixels);
    if (key < 1)
      continue;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const Json::Value& element : value) {
      int32_t first = 0;
      int32_t second = 0;
      if (!element.isArray() || element.size() != 2 ||
          !config_tables::ElementToInt(element[0], &first) ||
          !config_tables::ElementToInt(element[1], &second) || first <= 0 ||
          second <= 0) {
        continue;
      }
      // A bitrate whose bit/s value leaves int32 is skipped.
      if (second > std::numeric_limits<int32_t>::max() / 1000)
        continue;
      pairs.emplace_back(first, second * 1000);
    }
    (*rc->auto_bitrate)[key] = std::move(pairs);
  }
}

void ReadRateControl(const Json::Value& vpm, NBRRateControlConfig* rc) {
  if (const Json::Value* o = ObjectMember(vpm, "rc")) {
    const Json::Value& r = *o;
    ReadInt(r, "MaxQp", &rc->MaxQp);
    ReadInt(r, "MinQp", &rc->MinQp);
    int32_t unused = 0;
    if (config_readers::ReadRawInt(r, "SccMaxQp", &unused))
      ReadInt(r, "SccMaxQp", &rc->SccMaxQp);
    else
      ReadInt(r, "share_maxQP", &rc->SccMaxQp);
    if (config_readers::ReadRawInt(r, "SccMinQp", &unused))
      ReadInt(r, "SccMinQp", &rc->SccMinQp);
    else
      ReadInt(r, "share_minQP", &rc->SccMinQp);
    ReadInt(r, "SccDefaultQp", &rc->SccDefaultQp);
    ReadInt(r, "reCfgLower", &rc->reCfgLower);
    ReadInt(r, "reCfgLarger", &rc->reCfgLarger);
    ReadBool(r, "enable_pli_optimization", &rc->enable_pli_optimization);
    ReadBool(r, "enable_qsv_cbr_adjuster", &rc->enable_qsv_cbr_adjuster);
    ReadBool(r, "enable_air_play_up_policy", &rc->enable_air_play_up_policy);
    ReadInt(r, "iframe_size_interval_in_ms", &rc->iframe_size_interval_in_ms);
    ReadFloat(r, "iframe_size_ratio", &rc->iframe_size_ratio);
    ReadInt(r, "iframe_size_ratio_threshold", &rc->iframe_size_ratio_threshold);
    ReadInt(r, "vbvBufferSizeToMaxRateRatio", &rc->vbvBufferSizeToMaxRateRatio);
    if (const Json::Value* fd = ObjectMember(r, "frame_dropper")) {
      ReadBool(*fd, "enable", &rc->frame_dropper_enable);
      ReadInt(*fd, "max_latency", &rc->frame_dropper_max_latency);
      ReadInt(*fd, "max_duration", &rc->frame_dropper_max_duration);
    }
  }
  if (const Json::Value* table = Member(vpm, "auto_bitrate"))
    ReadAutoBitrate(*table, rc);
  if (const Json::Value* o = ObjectMember(vpm, "default_profile_ratio")) {
    ReadFloat(*o, "live", &rc->profile_ratio_live);
    ReadFloat(*o, "game", &rc->profile_ratio_game);
    ReadFloat(*o, "cloudgame", &rc->profile_ratio_cloudgame);
  }
}

void ReadSimFallback(const Json::Value& vpm, NBREngineConfigure* local) {
  ReadBool(vpm, "bg_stop_dec", &local->bg_stop_dec);
  const Json::Value* o = ObjectMember(vpm, "simfallback");
  if (o == nullptr)
    return;
  NBRSimFallbackConfig& f = local->simfallback;
  ReadBool(*o, "force_enable", &f.force_enable);
  ReadInt(*o, "dn_bwe_ms", &f.dn_bwe_ms);
  ReadInt(*o, "up_bwe_ms", &f.up_bwe_ms);
  ReadInt(*o, "bwe_frames", &f.bwe_frames);
  int32_t value = 0;
  if (config_readers::ReadRawInt(*o, "threshold", &value))
    f.threshold = static_cast<float>(value) / 10.0f;
  if (config_readers::ReadRawInt(*o, "resume_buffer", &value))
    f.resume_buffer = static_cast<float>(value) / 10.0f;
  ReadInt(*o, "adjust_interval", &f.adjust_interval);
  ReadInt(*o, "start_wait", &f.start_wait);
}

void ReadPsnrAndRoi(const Json::Value* vpm, NBREngineConfigure* local) {
  local->roi = false;
  if (vpm == nullptr)
    return;
  if (const Json::Value* o = Member(*vpm, "psnr"))
    ParsePsnrConfig(*o, &local->psnr);
  if (const Json::Value* o = Member(*vpm, "screen_psnr"))
    ParsePsnrConfig(*o, &local->screen_psnr);
  if (const Json::Value* o = ObjectMember(*vpm, "roi")) {
    int32_t delta = 0;
    if (config_readers::ReadRawInt(*o, "qp_delta", &delta) && delta > 0) {
      local->roi = true;
      local->roi_qp_delta = delta;
    }
  }
}

void ReadLogSettings(const Json::Value& root, NBRLogConfig* log) {
  if (const Json::Value* o = ObjectMember(root, "engine_Log")) {
    config_readers::ReadRawString(*o, "default_level", &log->default_level);
    config_readers::ReadRawString(*o, "adm_level", &log->adm_level);
    ReadBool(*o, "enable_logging_into_file", &log->enable_logging_into_file);
  }
  if (const Json::Value* o = ObjectMember(root, "vexoLogLevel")) {
    if (!config_readers::ReadRawString(*o, "vexo_log_level",
                                       &log->default_level)) {
      config_readers::ReadRawString(*o, "sdk_level", &log->default_level);
    }
    config_readers::ReadRawBool(*o, "show_filename", &log->show_filename);
  }
}

void ReadPerfController(const Json::Value& root, NBRPerfControllerConfig* p) {
  const Json::Value* o = Member(root, "engine_PerfController");
  if (o == nullptr)
    return;
  ReadBool(*o, "manual_enabled", &p->manual_enabled);
  ReadBool(*o, "auto_enabled", &p->auto_enabled);
  // A value outside its range keeps the current setting, with a warning.
  auto check = [o](const char* key, double value, double lo, double hi) {
    if (o->isMember(key) && (value < lo || value > hi)) {
      config_readers::LogWarning(std::string("engine_PerfController: ") + key +
                                 " " + std::to_string(value) +
                                 " out of range, setting kept");
    }
  };
  const struct {
    const char* key;
    std::optional<float>* field;
  } floats[] = {{"high_cpu_threshold", &p->high_cpu_threshold},
                {"low_cpu_threshold", &p->low_cpu_threshold}};
  for (const auto& f : floats) {
    const float value = ReadFloat(*o, f.key, f.field, 0.0, 1.0);
    check(f.key, value, 0.0, 1.0);
  }
  const struct {
    const char* key;
    std::optional<int32_t>* field;
    int32_t hi;
  } ints[] = {{"skip_first_several_times", &p->skip_first_several_times, 1000},
              {"high_consecutive_count", &p->high_consecutive_count, 100},
              {"low_consecutive_count", &p->low_consecutive_count, 500},
              {"upgrade_min_interval", &p->upgrade_min_interval, 500}};
  for (const auto& i : ints) {
    const int32_t value = ReadInt(*o, i.key, i.field, 0, i.hi);
    check(i.key, value, 0, i.hi);
  }
  p->perf_priority.emplace();
  const Json::Value* list = Member(*o, "perf_priority");
  if (list == nullptr || !list->isArray())
    return;
  for (const Json::Value& element : *list) {
    if (!element.isArray())
      continue;
    std::string name;
    if (element.size() > 0 && !rtc::GetStringFromJson(element[0], &name))
      name.clear();
    p->perf_priority->push_back(name);
  }
}

void ReadFirstFrame(const Json::Value& root, NBRFirstFrameConfig* f) {
  const Json::Value* section = ObjectMember(root, "engine_firstFrame");
  if (section == nullptr)
    return;
  const Json::Value& s = *section;
  if (const Json::Value* o = Member(s, "bootEncMode")) {
    ReadBool(*o, "enable", &f->boot_enable);
    ReadBool(*o, "first_only", &f->boot_first_only);
    ReadInt(*o, "Ifreq", &f->boot_Ifreq, 0);
    ReadInt(*o, "timeout_ms", &f->boot_timeout_ms, 0);
  }
  ReadBool(s, "store_packet_enabled", &f->store_packet_enabled);
  ReadBool(s, "packet_trigger_enabled", &f->packet_trigger_enabled);
  ReadInt(s, "render_max_fps", &f->render_max_fps);
  ReadInt(s, "fps_limit_seconds", &f->fps_limit_seconds);
  ReadInt(s, "hw_init_delayed_ms", &f->hw_init_delayed_ms);
  ReadInt(s, "intra_period", &f->intra_period);
  ReadInt(s, "screen_intra_period", &f->screen_intra_period);
  if (const Json::Value* o = Member(s, "ltr")) {
    ReadBool(*o, "enable_recovery", &f->ltr_enable_recovery);
    ReadInt(*o, "period", &f->ltr_period);
    ReadBool(*o, "fallback_idr", &f->ltr_fallback_idr);
  }
  if (const Json::Value* o = Member(s, "sceneChange")) {
    ReadInt(*o, "threshold", &f->scene_change_threshold);
    ReadBool(*o, "spOnly", &f->scene_change_sp_only);
  }
}

void ReadVpmInlineKeys(const Json::Value& root,
                       const NBRVnmConfig& vnm,
                       NBREngineConfigure* local) {
  const Json::Value* vpm = ObjectMember(root, "engine_VPM");
  const Json::Value* engine_vnm = ObjectMember(root, "engine_VNM");
  // Step 19 and 21: on-demand subscription.
  if (vpm != nullptr) {
    if (const Json::Value* o = ObjectMember(*vpm, "ondemand")) {
      ReadBool(*o, "enable", &local->ondemand.enable);
      ReadInt(*o, "default", &local->ondemand.default_value, 0);
    }
  }
  if (vnm.enable_ondemand_subscribe)
    local->ondemand.enable = vnm.enable_ondemand_subscribe;
  // Steps 24 to 27.
  if (vpm != nullptr) {
    if (const Json::Value* o = ObjectMember(*vpm, "simPerf")) {
      NBRSimPerfConfig& p = local->simPerf;
      ReadBool(*o, "staticPerfEnable", &p.staticPerfEnable);
      ReadBool(*o, "dynamicPerfEnable", &p.dynamicPerfEnable);
      ReadInt(*o, "maxEncDelay", &p.maxEncDelay);
      ReadFloat(*o, "curveStdRatio", &p.curveStdRatio);
      ReadInt(*o, "activeMinFr", &p.activeMinFr);
      ReadInt(*o, "reactivationIntervalSec", &p.reactivationIntervalSec);
      ReadInt(*o, "minFrameSamples", &p.minFrameSamples);
    }
  }
  if (engine_vnm != nullptr) {
    ReadBool(*engine_vnm, "enable_perf_adaption",
             &local->simPerf.dynamicPerfEnable);
  }
  if (vpm != nullptr) {
    if (const Json::Value* o = ObjectMember(*vpm, "videoEncCfg")) {
      NBRSimEncoderConfig& e = local->videoEncCfg;
      ReadFloat(*o, "sim0MaxResRatio", &e.sim0MaxResRatio);
      ReadInt(*o, "sim0maxEncKbps", &e.sim0maxEncKbps);
      ReadInt(*o, "sim0maxEncFps", &e.sim0maxEncFps);
      ReadFloat(*o, "sim1MaxResRatio", &e.sim1MaxResRatio);
      ReadInt(*o, "sim1maxEncKbps", &e.sim1maxEncKbps);
      ReadInt(*o, "sim1maxEncFps", &e.sim1maxEncFps);
    }
    if (const Json::Value* o = ObjectMember(*vpm, "featMng"))
      ReadBool(*o, "RoiPriorityUseHwEnc", &local->RoiPriorityUseHwEnc);
    if (const Json::Value* o = ObjectMember(*vpm, "perf_manager")) {
      NBRPerfManagerConfig& p = local->perf_manager;
      ReadBool(*o, "enable", &p.enable);
      ReadInt(*o, "video_upgrade_constraints_sec",
              &p.video_upgrade_constraints_sec);
      ReadInt(*o, "min_screen_usage", &p.min_screen_usage);
      ReadBool(*o, "enable_cpu_usage", &p.enable_cpu_usage);
      ReadFloat(*o, "low_cpu_threshold", &p.low_cpu_threshold);
      ReadFloat(*o, "high_cpu_threshold", &p.high_cpu_threshold);
      ReadInt(*o, "cpu_overload_threshold_ms", &p.cpu_overload_threshold_ms);
      ReadInt(*o, "cpu_underload_threshold_ms", &p.cpu_underload_threshold_ms);
      ReadInt(*o, "sim_downgrade_min_pixels", &p.sim_downgrade_min_pixels);
    }
  }
  if (engine_vnm != nullptr) {
    ReadBool(*engine_vnm, "enable_comprehensive_decision",
             &local->perf_manager.enable);
    ReadInt(*engine_vnm, "video_upgrade_constraints_sec",
            &local->perf_manager.video_upgrade_constraints_sec);
  }
}

// The indented text of a root member kept whole; empty when absent.
std::string MemberText(const Json::Value& root, const char* key) {
  const Json::Value* member = Member(root, key);
  if (member == nullptr)
    return std::string();
  return rtc::JsonValueToStyledText(*member);
}

void ReadThreadPool(const Json::Value& root, NBRThreadPoolConfig* pool) {
  const Json::Value* manage = ObjectMember(root, "thread_manage");
  const Json::Value* o =
      manage != nullptr ? ObjectMember(*manage, "thread_pool") : nullptr;
  if (o == nullptr)
    return;
  ReadBool(*o, "on", &pool->on);
  ReadInt(*o, "min_thread_cnt", &pool->min_thread_cnt);
  ReadInt(*o, "max_thread_cnt", &pool->max_thread_cnt);
  ReadFloat(*o, "max_thread_percent", &pool->max_thread_percent);
}

// Reads the audio and network parts of both layouts into `local`.
void ReadNetworkParts(const Json::Value& root,
                      bool old_layout,
                      NBREngineConfigure* local) {
  ParseAnmSection(root, &local->anm, old_layout);
  if (old_layout) {
    ParseVnmSection(root, &local->vnm);
    ParseNetworkHistoryKeys(root, &local->history,
                            &local->frame_statistic_enable);
    ParseRedundancyKeys(root, &local->redundancy);
  } else {
    ParseVnmGroupedSection(root, &local->vnm, &local->p2p, &local->history,
                           &local->redundancy, &local->frame_statistic_enable);
  }
}

}  // namespace engine_configure

NBRVpmConfig::NBRVpmConfig()
    : enable_adapt(false),
      low_bitrate(0),
      origin_height(0),
      origin_width(0),
      enc_height(0),
      enc_width(0),
      time_span(-1),
      video_to_i420_before_scale(false),
      video_scale_filter(3) {}

NBREngineConfigure::NBREngineConfigure() = default;
NBREngineConfigure::~NBREngineConfigure() = default;

void NBREngineConfigure::Reset() {
  anm = NBRAnmConfig();
  vnm = NBRVnmConfig();
  vpm = NBRVpmConfig();
  codec = NBRVideoCodecConfig();
  log = NBRLogConfig();
  simfallback = NBRSimFallbackConfig();
  targetCodec.clear();
  targetAudioCodec.clear();
  bg_stop_dec.reset();
  p2p = NBRP2pConfig();
  ice_timeout.reset();
}

int NBREngineConfigure::Parse(const std::string& text) {
  using config_readers::Member;
  using config_readers::ObjectMember;
  if (text.empty()) {
    config_readers::LogWarning("configure string is empty");
    Reset();
    return 0;
  }
  Json::Value root;
  bool old_layout = true;
  if (!engine_configure::PrepareRoot(text, &root, &old_layout))
    return -1;

  // Every part is built fresh and copied over the record at the end.
  auto local = std::make_unique<NBREngineConfigure>();
  engine_configure::ReadNetworkParts(root, old_layout, local.get());
  engine_configure::ReadEngineNetwork(root, old_layout, &local->p2p);
  engine_configure::ReadVideoCodecSection(root, &local->codec);
  config_readers::ReadRawString(root, "targetCodec", &local->targetCodec);
  config_readers::ReadRawString(root, "targetScreenCodec",
                                &local->targetScreenCodec);
  const Json::Value* vpm = ObjectMember(root, "engine_VPM");
  if (vpm != nullptr) {
    engine_configure::ReadRateControl(*vpm, &local->rc);
    engine_configure::ReadSimFallback(*vpm, local.get());
  }
  ParseVpmSection(root, &local->vpm);
  engine_configure::ReadPsnrAndRoi(vpm, local.get());
  engine_configure::ReadLogSettings(root, &local->log);
  if (const Json::Value* perf = ObjectMember(root, "engine_Performance")) {
    if (const Json::Value* o = ObjectMember(*perf, "stats")) {
      config_readers::ReadBool(*o, "on", &local->stats.on);
      config_readers::ReadBool(*o, "supplement_on",
                               &local->stats.supplement_on);
      config_readers::ReadBool(*o, "enable_android_app_memory_rss",
                               &local->stats.enable_android_app_memory_rss);
    }
  }
  engine_configure::ReadPerfController(root, &local->perf_controller);
  if (const Json::Value* o = ObjectMember(root, "engine_ResourceManager")) {
    config_readers::ReadBool(*o, "enable_rtc_downloader",
                             &local->enable_rtc_downloader);
  }
  if (const Json::Value* o = ObjectMember(root, "engine_ICE"))
    config_readers::ReadInt(*o, "ice_timeout", &local->ice_timeout);
  engine_configure::ReadVpmInlineKeys(root, local->vnm, local.get());
  engine_configure::ReadFirstFrame(root, &local->first_frame);
  config_readers::ReadInt(root, "roomClients", &local->roomClients);
  // These two keep their earlier value when the text lacks them.
  config_readers::ReadFloat(root, "deviceScore", &deviceScore);
  config_readers::ReadFloat(root, "encodeH264V1", &encodeH264V1);
  config_readers::ReadRawString(root, "targetAudioCodec",
                                &local->targetAudioCodec);
  config_readers::ReadBool(root, "mf_capture_enable",
                           &local->mf_capture_enable);
  local->performance_table =
      engine_configure::MemberText(root, "performance_table");
  local->video_enhance_perf_table =
      engine_configure::MemberText(root, "video_enhance_perf_table");
  engine_configure::ReadTierTables(root, local.get());
  engine_configure::ReadSpecialConfig(root, local.get());
  engine_configure::ReadThreadPool(root, &local->thread_pool);

  local->deviceScore = deviceScore;
  local->encodeH264V1 = encodeH264V1;
  *this = std::move(*local);
  return 0;
}

int NBREngineConfigure::ParseNetworkConfigure(const std::string& text) {
  if (text.empty()) {
    config_readers::LogWarning("configure string is empty");
    return 0;
  }
  Json::Value root;
  bool old_layout = true;
  if (!engine_configure::PrepareRoot(text, &root, &old_layout))
    return -1;
  auto local = std::make_unique<NBREngineConfigure>();
  engine_configure::ReadNetworkParts(root, old_layout, local.get());
  anm = std::move(local->anm);
  vnm = std::move(local->vnm);
  p2p = local->p2p;
  history = local->history;
  frame_statistic_enable = local->frame_statistic_enable;
  redundancy = local->redundancy;
  return 0;
}

}  // namespace nbr
