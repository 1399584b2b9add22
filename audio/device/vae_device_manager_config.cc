// The device manager's reconfiguration for the engine's device strategy and
// its device whitelist.
#include <algorithm>

#include "audio/device/vae_device_manager.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"

namespace vexo {
namespace {

std::string WhitelistCompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

void PutOptional(Json::Value* out, const char* key, const VaeOptionalBool& v) {
  if (v.present)
    (*out)[key] = v.value;
}

void PutOptional(Json::Value* out, const char* key, const VaeOptionalInt& v) {
  if (v.present)
    (*out)[key] = v.value;
}

bool WhitelistSetHas(const std::vector<std::string>& set,
                     const std::string& text) {
  return std::find(set.begin(), set.end(), text) != set.end();
}

}  // namespace

std::string VexoAudioDeviceWhitelistEntry::to_string() const {
  Json::Value out(Json::objectValue);
  for (const auto& pair : {std::make_pair("pidvids", &pidvids),
                           std::make_pair("micpids", &micpids),
                           std::make_pair("device_models", &device_models)}) {
    Json::Value list(Json::arrayValue);
    for (const std::string& text : *pair.second)
      list.append(text);
    out[pair.first] = list;
  }
  PutOptional(&out, "apm_enable", apm_enable);
  PutOptional(&out, "aec_enable", aec_enable);
  PutOptional(&out, "aec_type", aec_type);
  PutOptional(&out, "aec_level", aec_level);
  PutOptional(&out, "ans_enable", ans_enable);
  PutOptional(&out, "ans_type", ans_type);
  PutOptional(&out, "ans_level", ans_level);
  PutOptional(&out, "rnn_enable", rnn_enable);
  PutOptional(&out, "rnn_type", rnn_type);
  PutOptional(&out, "rnn_level", rnn_level);
  PutOptional(&out, "agc_enable", agc_enable);
  PutOptional(&out, "dfx_mute_enable", dfx_mute_enable);
  return WhitelistCompactJson(out);
}

#define DMC_LOG(sev, op) RTC_LOG(sev) << log_prefix(op)

void VexoAudioDeviceManager::update_audio_device(const std::string& reason,
                                                 bool need_start_record,
                                                 bool local_capture_enabled,
                                                 bool need_start_playout,
                                                 bool is_media_mode_wanted) {
  post_task("update_audio_device", [this, reason, need_start_record,
                                    local_capture_enabled, need_start_playout,
                                    is_media_mode_wanted] {
    _update_audio_device(reason, need_start_record, local_capture_enabled,
                         need_start_playout, is_media_mode_wanted);
  });
}

void VexoAudioDeviceManager::_update_audio_device(const std::string& reason,
                                                  bool need_start_record,
                                                  bool local_capture_enabled,
                                                  bool need_start_playout,
                                                  bool is_media_mode_wanted) {
  DMC_LOG(LS_INFO, "update_audio_device")
      << "update_audio_device()"
      << ", enter, reason: " << reason
      << ", need_start_record: " << need_start_record
      << ", local_capture_enabled: " << local_capture_enabled
      << ", need_start_playout: " << need_start_playout
      << ", is_media_mode_wanted: " << is_media_mode_wanted
      << ", extern_audio_capture_enable_ : " << extern_audio_capture_enable_
      << ", extern_audio_render_enable_ : " << extern_audio_render_enable_;
  const int64_t start = rtc::TimeMillis();
  if (!audio_device_ || !device_config_ || context_ == nullptr)
    return;
  if (!need_start_playout)
    _stop_playout();
  const bool record_wanted = need_start_record && local_capture_enabled;
  can_record_restart_ = record_wanted;
  record_need_started_ = record_wanted;
  can_playout_restart_ = need_start_playout;
  playout_need_started_ = need_start_playout;

  // Expected layers: a failed query counts as layer 0.
  int32_t capture_layer = 0;
  int32_t render_layer = 0;
  if (audio_device_->active_audio_layer(kDeviceTypeRecord, &capture_layer) != 0)
    capture_layer = 0;
  if (audio_device_->active_audio_layer(kDeviceTypePlayout, &render_layer) != 0)
    render_layer = 0;
  const int32_t expected_capture = extern_audio_capture_enable_
                                       ? kPlatformExternalAudio
                                       : kMacAudioUnitAudio;
  const int32_t expected_render =
      extern_audio_render_enable_ ? kPlatformExternalAudio : kMacAudioUnitAudio;
  const bool capture_layer_change = capture_layer != expected_capture;
  const bool render_layer_change = render_layer != expected_render;
  DMC_LOG(LS_INFO, "_determin_expected_audio_layer")
      << "server:" << context_->adm.audio_layer
      << " server_valid:" << (context_->adm.audio_layer == kMacAudioUnitAudio)
      << " externl_capture:" << extern_audio_capture_enable_
      << " externl_render:" << extern_audio_render_enable_
      << " current_capture_audio_layer:" << capture_layer
      << " current_render_audio_layer:" << render_layer
      << " result_capture:" << capture_layer_change
      << " result_render:" << render_layer_change;

  const VaeDeviceAdmConfig& adm = context_->adm;
  int32_t record_rate =
      is_media_mode_wanted ? adm.record_sr : adm.record_sr_voip;
  int32_t record_channels =
      is_media_mode_wanted ? adm.record_chn : adm.record_chn_voip;
  if (expected_capture == kPlatformExternalAudio) {
    record_rate = 0;
    record_channels = 0;
  }
  int32_t play_rate = adm.play_sr;
  int32_t play_channels = adm.play_chn;
  if (expected_render == kPlatformExternalAudio) {
    play_rate = 0;
    play_channels = 0;
  }
  if (context_->spatializer)
    play_channels = 2;

  const bool media_mode_changed =
      is_media_mode_wanted != device_config_->media_mode;
  const bool need_reset_capture =
      capture_layer_change ||
      (expected_capture != kPlatformExternalAudio && media_mode_changed);
  const bool need_reset_render =
      render_layer_change ||
      (expected_render != kPlatformExternalAudio && media_mode_changed);

  Json::Value params(Json::objectValue);
  params["capture_layer_change"] = capture_layer_change;
  params["expected_capture_audio_layer"] = AudioLayerName(expected_capture);
  params["render_layer_change"] = render_layer_change;
  params["expected_render_audio_layer"] = AudioLayerName(expected_render);
  params["current_local_is_media_mode"] = device_config_->media_mode;
  params["wanted_local_is_media_mode"] = is_media_mode_wanted;
  params["need_start_record"] = need_start_record;
  params["need_reset_capture_device"] = need_reset_capture;
  params["need_reset_render_device"] = need_reset_render;
  params["record_config_changed_by_server"] = false;
  params["playout_config_changed_by_server"] = false;
  params["wanted_rec_format"] = "[" + std::to_string(record_rate) + "," +
                                std::to_string(record_channels) + "," +
                                std::to_string(adm.play_mix_nums) + "]";
  params["wanted_ply_format"] = "[" + std::to_string(play_rate) + "," +
                                std::to_string(play_channels) + "]";
  report_api(&params, "update_audio_device", "vae_device_manager", __LINE__, 0,
             0, nullptr);

  if (need_reset_capture) {
    _stop_fake_device(kDeviceTypeRecord);
    _stop_recording();
    audio_device_->reset_audio_layer(kDeviceTypeRecord, expected_capture);
  }
  if (need_reset_render) {
    _stop_fake_device(kDeviceTypePlayout);
    _stop_playout();
    audio_device_->reset_audio_layer(kDeviceTypePlayout, expected_render);
  }
  _config_audio_device(is_media_mode_wanted, record_rate, record_channels,
                       play_rate, play_channels);
  if (need_reset_capture && follow_system_capture_device_ &&
      !extern_audio_capture_enable_)
    _set_system_default_device(kDeviceTypeRecord, "resest_capture_device");
  if (need_reset_render && follow_system_playback_device_ &&
      !extern_audio_render_enable_)
    _set_system_default_device(kDeviceTypePlayout, "resest_render_device");
  if (text_map_a_.empty() && text_map_b_.empty()) {
    text_map_a_ = context_->config_text_map_a;
    text_map_b_ = context_->config_text_map_b;
  }

  int32_t layer = -1;
  if (audio_device_->active_audio_layer(kDeviceTypeRecord, &layer) != 0) {
    DMC_LOG(LS_WARNING, "update_audio_device")
        << "can not get active audio layer for capture";
    layer = -1;
  }
  context_->active_capture_layer = layer;
  layer = -1;
  if (audio_device_->active_audio_layer(kDeviceTypePlayout, &layer) != 0) {
    DMC_LOG(LS_WARNING, "update_audio_device")
        << "can not get active audio layer for render";
    layer = -1;
  }
  context_->active_render_layer = layer;

  const VaeDevicePreprocessConfig& pre = context_->preprocess;
  if (pre.has_server_update_configuration && !extern_audio_capture_enable_) {
    context_->input_record_sample_rate =
        is_media_mode_wanted ? pre.sr_media : pre.sr_voip;
    context_->input_record_channels =
        is_media_mode_wanted ? pre.chn_media : pre.chn_voip;
  } else {
    context_->input_record_sample_rate = record_rate;
    context_->input_record_channels = record_channels;
  }
  context_->input_mic_select = adm.record_mic_select;
  context_->output_play_sample_rate = play_rate;
  context_->output_play_channels = play_channels;
  context_->output_play_gain = adm.play_gain;
  context_->output_mix_nums = adm.play_mix_nums;
  context_->publish_pipeline_formats();

  context_->enable_sw_apm = (expected_capture == kPlatformExternalAudio &&
                             expected_render == kPlatformExternalAudio)
                                ? extern_audio_apm_enable_
                                : _whitelist_enable_sw_apm();
  DMC_LOG(LS_INFO, "update_audio_device")
      << ", enable_sw_apm = " << context_->enable_sw_apm;

  if (need_start_record) {
    if (!context_->whitelist_hit) {
      if (is_media_mode_wanted) {
        context_->aec_sw = pre.aec_sw;
      } else {
        context_->aec_sw.present = true;
        context_->aec_sw.value = pre.aec_sw.present && pre.aec_sw.value;
      }
      context_->updated.exchange(true);
    }
    if (local_capture_enabled || extern_audio_capture_enable_) {
      _stop_fake_device(kDeviceTypeRecord);
      _start_recording();
    } else {
      _stop_recording();
      _start_fake_device(kDeviceTypeRecord);
    }
  }
  if (need_start_playout)
    _start_playout();
  DMC_LOG(LS_INFO, "update_audio_device")
      << "update_audio_device(), leave, reason: " << reason
      << ", time_cost:" << rtc::TimeMillis() - start;
}

void VexoAudioDeviceManager::_config_audio_device(bool is_media_mode_wanted,
                                                  int32_t record_rate,
                                                  int32_t record_channels,
                                                  int32_t play_rate,
                                                  int32_t play_channels) {
  const int64_t start = rtc::TimeMillis();
  DMC_LOG(LS_INFO, "_config_audio_device")
      << "enter, is_media_mode_wanted:" << is_media_mode_wanted
      << " wanted_rec_sr:" << record_rate
      << " wanted_rec_ch:" << record_channels << " wanted_play_sr:" << play_rate
      << " wanted_play_ch:" << play_channels;
  _doctor_step();
  device_config_->playout_sample_rate = play_rate;
  device_config_->playout_channels = play_channels;
  device_config_->playout_frames_per_10ms = play_rate / 100;
  device_config_->record_sample_rate = record_rate;
  device_config_->record_channels = record_channels;
  device_config_->record_frames_per_10ms = record_rate / 100;
  device_config_->media_mode = is_media_mode_wanted;
  device_config_->record_frame_size_ms =
      context_ != nullptr ? context_->adm.record_framesize_ms : -1;
  DMC_LOG(LS_INFO, "_config_audio_device")
      << "leave"
      << ", time_cost:" << rtc::TimeMillis() - start;
}

std::string VexoAudioDeviceManager::_current_pid_vid_text(int32_t device_type) {
  if (!audio_device_)
    return std::string();
  std::string name, id;
  if (audio_device_->get_device_by_option(device_type, 0, &name, &id) != 0)
    return std::string();
  VexoAudioDeviceInfo info;
  if (audio_device_->get_device_info(device_type, id, &info) != 0)
    return std::string();
  return AudioDeviceIdHex(info.pid) + AudioDeviceIdHex(info.vid);
}

int32_t VexoAudioDeviceManager::_get_matching_pid_vid_whitelist_config_index(
    bool log_miss) {
  if (context_ == nullptr || context_->whitelist.empty())
    return -1;
  const auto& list = context_->whitelist;
  const std::string capture = _current_pid_vid_text(kDeviceTypeRecord);
  const std::string playout = _current_pid_vid_text(kDeviceTypePlayout);
  if (capture == playout) {
    if (capture == "nonenone")
      return -1;
    for (size_t i = 0; i < list.size(); ++i) {
      if (WhitelistSetHas(list[i].pidvids, capture)) {
        DMC_LOG(LS_INFO, "_get_matching_pid_vid_whitelist_config_index")
            << "current_use_device_pidvid: " << capture
            << " hit whitelist config: " << list[i].to_string();
        return static_cast<int32_t>(i);
      }
    }
    if (log_miss && capture != last_unmatched_pid_vid_) {
      DMC_LOG(LS_INFO, "_get_matching_pid_vid_whitelist_config_index")
          << "_get_matching_pid_vid_whitelist_config_index"
          << ", "
          << "current_use_device_pidvid: " << capture
          << " but not hit whitelist config";
      last_unmatched_pid_vid_ = capture;
    }
    return -1;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    if (WhitelistSetHas(list[i].micpids, capture)) {
      DMC_LOG(LS_INFO, "_get_matching_pid_vid_whitelist_config_index")
          << "current_use_mic_pids: " << capture
          << " hit whitelist config: " << list[i].to_string();
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool VexoAudioDeviceManager::_whitelist_enable_sw_apm() {
  if (context_ == nullptr || context_->whitelist.empty())
    return true;
  const int32_t index = _get_matching_pid_vid_whitelist_config_index(false);
  if (index < 0)
    return true;
  const VexoAudioDeviceWhitelistEntry& entry = context_->whitelist[index];
  return entry.apm_enable.present ? entry.apm_enable.value : true;
}

void VexoAudioDeviceManager::_apply_device_whitelist() {
  if (context_ == nullptr || context_->meetings_rooms_flag != 2)
    return;
  context_->enable_sw_apm = true;
  const int32_t index =
      context_->whitelist.empty()
          ? -1
          : _get_matching_pid_vid_whitelist_config_index(true);
  int32_t result = -1;
  if (index < 0) {
    context_->whitelist_hit = false;
  } else {
    const VexoAudioDeviceWhitelistEntry& e = context_->whitelist[index];
    if (e.apm_enable.present)
      context_->enable_sw_apm = e.apm_enable.value;
    if (e.aec_enable.present)
      context_->aec_sw = e.aec_enable;
    if (e.aec_type.present)
      context_->aec_type = e.aec_type;
    if (e.aec_level.present)
      context_->aec_level = e.aec_level;
    if (e.ans_enable.present)
      context_->ans_sw = e.ans_enable;
    if (e.ans_type.present)
      context_->ans_type = e.ans_type;
    if (e.ans_level.present)
      context_->ans_level = e.ans_level;
    if (e.rnn_enable.present)
      context_->ans_rnn = e.rnn_enable;
    if (e.rnn_type.present)
      context_->ainr_type = e.rnn_type;
    if (e.agc_enable.present)
      context_->agc_sw = e.agc_enable;
    if (e.dfx_mute_enable.present)
      context_->dfx_mute = e.dfx_mute_enable;
    context_->whitelist_hit = true;
    result = 0;
    Json::Value applied(Json::objectValue);
    applied["enable_sw_apm"] = context_->enable_sw_apm;
    PutOptional(&applied, "aec_sw_enable", context_->aec_sw);
    PutOptional(&applied, "aec_type", context_->aec_type);
    PutOptional(&applied, "aec_level", context_->aec_level);
    PutOptional(&applied, "ans_sw_enable", context_->ans_sw);
    PutOptional(&applied, "ans_type", context_->ans_type);
    PutOptional(&applied, "ans_level", context_->ans_level);
    PutOptional(&applied, "ans_rnn_enable", context_->ans_rnn);
    PutOptional(&applied, "ainr_type", context_->ainr_type);
    PutOptional(&applied, "agc_sw_enable", context_->agc_sw);
    PutOptional(&applied, "dfx_mute_enable", context_->dfx_mute);
    DMC_LOG(LS_INFO, "_apply_device_whitelist")
        << "json config to context, audio_input_pipeline_context after "
           "whitelist : "
        << WhitelistCompactJson(applied);
  }
  std::unique_ptr<nbr::NBRMessage> none;
  on_event(5108, result, none);
  context_->updated.exchange(true);
}

void VexoAudioDeviceManager::update_device_whitelist_configure() {
  post_task("update_device_whitelist_configure",
            [this] { _apply_device_whitelist(); });
}

#undef DMC_LOG

}  // namespace vexo
