#include "audio/node/nbr_audio_preprocess_node.h"

#include <math.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "audio/va_audio_aux_manager.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "voice/preprocess/vexo_voice_engine_factory.h"

namespace nbr {

namespace audio_preprocess_node_internal {

bool RoleOf(const NBRPortParams& params, uint32_t key, int32_t* role) {
  auto found = params.find(key);
  if (found == params.end())
    return false;
  *role = found->second.AsInt32();
  return true;
}

NBRAudioFrame* FrameOfBuffer(const std::unique_ptr<NBRBuffer>& buffer) {
  return buffer && !buffer->memories().empty()
             ? NBRAudioFrameMemory::FrameOf(buffer->memory(0))
             : nullptr;
}

// Takes `option`'s value into `*field` when present and different.
template <typename T, typename U>
bool TakeOption(const vexo::VaeOptional<T>& option, U* field) {
  if (!option.has || static_cast<U>(option.value) == *field)
    return false;
  *field = static_cast<U>(option.value);
  return true;
}

}  // namespace audio_preprocess_node_internal

NBRAudioPreprocessNode::NBRAudioPreprocessNode(NBRNodeFactory* factory)
    : NBRAudioPreprocessNodeBase(factory) {}

NBRAudioPreprocessNode::~NBRAudioPreprocessNode() = default;

int32_t NBRAudioPreprocessNode::ProcessingDelayMs(const AecConfig& aec,
                                                  const AnsConfig& ans) {
  static const int32_t kAecDelay[] = {0, 0, 4, 22, 22, 22, 32, 0, 30};
  int32_t delay = 0;
  if (aec.enable && aec.type >= 0 && aec.type <= 8)
    delay = kAecDelay[aec.type];
  if (ans.enable) {
    const int32_t mode = ans.mode > 3 ? 2 : ans.mode;
    const int32_t type = aec.type > 9 ? 3 : aec.type;
    if (mode == 1)
      delay += 10;
    else if (mode == 3 && type != 8)
      delay += 30;
  }
  return delay;
}

NBRInputPort* NBRAudioPreprocessNode::create_input_port(
    const NBRPortParams& params) {
  int32_t role = -1;
  if (!audio_preprocess_node_internal::RoleOf(params, kInputRoleKey, &role))
    return nullptr;
  NBRInputPort** slot = nullptr;
  const char* text = nullptr;
  switch (role) {
    case kCaptureRole:
      slot = &capture_;
      text = "new prep-process capture input port";
      break;
    case kReferenceRole:
      slot = &reference_;
      text = "new prep-process reference input port";
      break;
    case kScreenReferenceRole:
      slot = &screen_reference;
      text = "new prep-process screen reference input port";
      break;
    case kMusicReferenceRole:
      slot = &music_reference;
      text = "new prep-process music reference input port";
      break;
    case kHookDeviceReferenceRole:
      slot = &hook_device_reference;
      text = "new pre-process hook device reference input port";
      break;
    default:
      return nullptr;
  }
  if (*slot != nullptr)
    return nullptr;
  *slot = NBRNode::create_input_port(params);
  RTC_LOG_M(LM_AUDIO, LS_INFO) << text;
  return *slot;
}

void NBRAudioPreprocessNode::remove_input_port(NBRInputPort* port) {
  if (port == nullptr)
    return;
  const struct {
    NBRInputPort** slot;
    const char* text;
  } roles[] = {
      {&capture_, "del prep-process capture input port"},
      {&reference_, "del prep-process reference input port"},
      {&screen_reference, "del prep-process screen reference input port"},
      {&music_reference, "del prep-process music reference input port"},
      {&hook_device_reference,
       "del pre-process hook device reference input port"},
  };
  for (const auto& role : roles) {
    if (*role.slot == port) {
      *role.slot = nullptr;
      NBRNode::remove_input_port(port);
      RTC_LOG_M(LM_AUDIO, LS_INFO) << role.text;
      return;
    }
  }
}

NBROutputPort* NBRAudioPreprocessNode::create_output_port(
    const NBRPortParams& params) {
  int32_t role = -1;
  if (!audio_preprocess_node_internal::RoleOf(params, kOutputRoleKey, &role))
    return nullptr;
  if (role == kEarMonitorRole && ear_monitor_ == nullptr) {
    ear_monitor_ = NBRNode::create_output_port(params);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "new prep-process ear monitor output port";
    return ear_monitor_;
  }
  if (role == kInputMixRole && input_mix == nullptr) {
    input_mix = NBRNode::create_output_port(params);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "new prep-process input mix output port";
    return input_mix;
  }
  return nullptr;
}

void NBRAudioPreprocessNode::remove_output_port(NBROutputPort* port) {
  if (port == nullptr)
    return;
  if (port == ear_monitor_) {
    ear_monitor_ = nullptr;
    NBRNode::remove_output_port(port);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "del prep-process ear monitor port";
  } else if (port == input_mix) {
    input_mix = nullptr;
    NBRNode::remove_output_port(port);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "del prep-process input mix port";
  }
}

int32_t NBRAudioPreprocessNode::on_state_change(int32_t from, int32_t to) {
  if (from == kNull && to == kReady) {
    if (!ear_monitor_frame)
      ear_monitor_frame = std::make_shared<NBRAudioFrameMemory>();
    if (!processed_frame)
      processed_frame = std::make_shared<NBRAudioFrameMemory>();
    voice_preprocessor_ = VexoVoiceEngineFactory::create_voice_pre_processor();
    voice_preprocessor_->prep_initialize();
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "pre-process init";
    volume_controller_ = std::make_unique<NBRAudioVolumeController>();
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "volume controller init";
    loudness_normalizer = CreateLoudnessNormalizer(16000, 1);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "loudness normalizer init";
    time_pitch_modifier = create_vv_time_pitch_modifier(time_pitch_config);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "time-pitch modifier init";
  } else if (to == kNull) {
    voice_preprocessor_.reset();
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "pre-process uninit";
    volume_controller_.reset();
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "volume controller uninit";
    loudness_normalizer.reset();
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "loudness normalizer uninit";
    time_pitch_modifier.reset();
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "time-pitch modifier uninit";
  }
  return 0;
}

void NBRAudioPreprocessNode::ApplyConfiguration(AudioPipelineContext* context) {
  namespace internal = audio_preprocess_node_internal;
  if (context == nullptr || !voice_preprocessor_)
    return;
  // The engine's worker may be rewriting the settings (a configuration or a
  // stream update); they are read whole under its mutex.
  std::lock_guard<std::mutex> settings_lock(context->settings_mutex);
  const vexo::VaeAudioInputPipelineContext& in =
      context->audio_input_pipeline_context;
  VoicePreProcessor* prep = voice_preprocessor_.get();
  const bool headset_flag = context->mixing.headset_on.load();
  const std::string router = in.route_kind;
  const bool usb_router = router == "usb-headset";
  // 1.
  if (first_config) {
    RTC_LOG_M(LM_AUDIO, LS_INFO)
        << "first config, front_aec_level: " << in.front_aec_level.value
        << ", aec_level: " << in.aec_level.value
        << ", ans_level: " << in.ans_level.value;
    first_config = false;
  }
  // 2.
  headsetusb_ui_enable_ = in.usb_headset_ui_enable;
  if (headsetusb_ui_enable_ != last_headsetusb_ui_enable) {
    RTC_LOG_M(LM_AUDIO, LS_INFO)
        << "pre-process headsetusb_ui_enable = " << headsetusb_ui_enable_;
    last_headsetusb_ui_enable = headsetusb_ui_enable_;
  }
  prep->reserved_operation();
  const bool headset = headset_flag || headsetusb_ui_enable_;
  // 3.
  if (in.aec_scene.has && in.aec_scene.value != prep->get_capture_scenario())
    prep->set_capture_scenario(in.aec_scene.value);
  // 4. Front canceller.
  {
    AecConfig c = *prep->get_front_aec_config();
    bool changed = internal::TakeOption(in.front_aec_sw, &c.enable);
    changed |=
        internal::TakeOption(in.front_aec_fft_using_neon, &c.fft_using_neon);
    changed |= internal::TakeOption(in.front_aec_type, &c.type);
    changed |= internal::TakeOption(in.front_aec_delay_mode, &c.delay_mode);
    changed |= internal::TakeOption(in.front_aec_render_rst_thld,
                                    &c.render_reset_threshold);
    changed |= internal::TakeOption(in.front_aec_ref_stereo, &c.ref_stereo);
    if (headset) {
      if (headsetusb_ui_enable_ ||
          (usb_router && in.front_aec_headsetusb_level.has))
        changed |=
            internal::TakeOption(in.front_aec_headsetusb_level, &c.level);
      else
        changed |= internal::TakeOption(in.front_aec_headset_level, &c.level);
    } else {
      changed |= internal::TakeOption(in.front_aec_level, &c.level);
    }
    if (changed) {
      RTC_LOG_M(LM_AUDIO, LS_INFO)
          << "pre-process front_aec_enable: " << c.enable
          << ", front_aec_fft_using_neon:" << c.fft_using_neon
          << ", front_aec_mode:" << c.type
          << ", front_aec_delay_mode:" << c.delay_mode
          << ", front_aec_level:" << c.level << ", headset_on:" << headset_flag
          << ", audio_router:" << router
          << ", front_ref_stereo:" << c.ref_stereo;
      prep->set_front_aec_config(&c);
    }
  }
  // 5. Main canceller.
  {
    AecConfig c = *prep->get_aec_config();
    bool changed =
        internal::TakeOption(in.aec_fft_using_neon, &c.fft_using_neon);
    changed |= internal::TakeOption(in.aec_sw, &c.enable);
    changed |= internal::TakeOption(in.aec_type, &c.type);
    changed |= internal::TakeOption(in.aec_delay_mode, &c.delay_mode);
    changed |=
        internal::TakeOption(in.aec_render_rst_thld, &c.render_reset_threshold);
    changed |= internal::TakeOption(in.aec_ref_stereo, &c.ref_stereo);
    changed |= internal::TakeOption(in.aec_bgm_aec_level, &c.bgm_level);
    if (headset) {
      if (headsetusb_ui_enable_ ||
          (usb_router && in.aec_headsetusb_level.has)) {
        if (internal::TakeOption(in.aec_headsetusb_level, &c.level)) {
          changed = true;
          RTC_LOG_M(LM_AUDIO, LS_INFO)
              << "pre-process aec_headsetusb_level udpate";
        }
      } else {
        changed |= internal::TakeOption(in.aec_headset_level, &c.level);
      }
    } else {
      changed |= internal::TakeOption(in.aec_level, &c.level);
    }
    if (headsetusb_ui_enable_ ||
        (usb_router && in.aec_headsetusb_channel_mode.has)) {
      changed |=
          internal::TakeOption(in.aec_headsetusb_channel_mode, &c.channel_mode);
    } else if (headset_flag && in.aec_headset_channel_mode.has) {
      changed |=
          internal::TakeOption(in.aec_headset_channel_mode, &c.channel_mode);
    } else {
      changed |= internal::TakeOption(in.aec_channel_mode, &c.channel_mode);
    }
    if (changed) {
      RTC_LOG_M(LM_AUDIO, LS_INFO)
          << "  pre-process aec cfg , aec_enable: " << c.enable
          << ", aec_type:" << c.type << ", aec_ref_stereo: " << c.ref_stereo
          << ", bgm_aec_level: " << c.bgm_level
          << ", aec_channel_mode:" << c.channel_mode
          << ", aec_delay_mode:" << c.delay_mode << ", aec_level:" << c.level
          << ", high_quality:" << headset_flag;
      prep->set_aec_config(&c);
    }
  }
  // 6. Noise suppression.
  {
    AnsConfig c = *prep->get_ans_config();
    bool changed = internal::TakeOption(in.ans_sw, &c.enable);
    changed |= internal::TakeOption(in.ans_type, &c.mode);
    if (headset) {
      if ((headsetusb_ui_enable_ ||
           (usb_router && in.ans_headset_levelusb.has)) &&
          internal::TakeOption(in.ans_headset_levelusb, &c.level)) {
        changed = true;
        RTC_LOG_M(LM_AUDIO, LS_INFO)
            << "pre-process ans headsetusb level udpate to" << c.level;
      }
      if (!(usb_router && in.ans_headset_levelusb.has))
        changed |= internal::TakeOption(in.ans_headset_level, &c.level);
    } else if (internal::TakeOption(in.ans_level, &c.level)) {
      changed = true;
      RTC_LOG_M(LM_AUDIO, LS_INFO)
          << "pre-process ans spk udpate to" << c.level;
    }
    if (changed) {
      RTC_LOG_M(LM_AUDIO, LS_INFO)
          << "pre-process ans enable: " << c.enable << ", ans_mode:" << c.mode
          << ", ans_level:" << c.level << ", high_quality:" << headset_flag;
      prep->set_ans_config(&c);
    }
  }
  // 7. The noise model's path.
  {
    PathConfig c = *prep->get_path_config();
    if (in.noise_model_path.has && !c.enable &&
        in.noise_model_path.value != c.path) {
      c.enable = true;
      c.path = in.noise_model_path.value;
      prep->set_path_config(&c);
    }
  }
  // 8. Gain control.
  {
    AgcConfig c = *prep->get_agc_config();
    const bool usb = headsetusb_ui_enable_ || usb_router;
    bool changed = internal::TakeOption(in.agc_sw, &c.agc_enable);
    if (headset) {
      if ((headsetusb_ui_enable_ ||
           (usb_router && in.agc_headsetusb_level.has)) &&
          internal::TakeOption(in.agc_headsetusb_level, &c.agc_level)) {
        changed = true;
        RTC_LOG_M(LM_AUDIO, LS_INFO)
            << "pre-process agc_headsetusb_level update to" << c.agc_level;
      }
      if (!(usb_router && in.agc_headsetusb_level.has) &&
          internal::TakeOption(in.agc_headset_level, &c.agc_level)) {
        changed = true;
        RTC_LOG_M(LM_AUDIO, LS_INFO)
            << "pre-process agc_headset_level update to" << c.agc_level;
      }
    } else {
      changed |= internal::TakeOption(in.agc_level, &c.agc_level);
    }
    changed |= internal::TakeOption(in.agc_type, &c.agc_mode);
    if (in.agc_headsetusb_target_level.has && usb) {
      changed |= internal::TakeOption(in.agc_headsetusb_target_level,
                                      &c.target_gain_db);
    } else if (headset_flag && in.agc_headset_target_level.has) {
      changed |=
          internal::TakeOption(in.agc_headset_target_level, &c.target_gain_db);
    } else {
      changed |= internal::TakeOption(in.agc_target_level, &c.target_gain_db);
    }
    if (headsetusb_ui_enable_ ||
        (usb_router && in.agc_headsetusb_digital_gain.has)) {
      changed |= internal::TakeOption(in.agc_headsetusb_digital_gain,
                                      &c.digital_gain_db);
    } else if (headset_flag && in.agc_headset_digital_gain.has) {
      changed |=
          internal::TakeOption(in.agc_headset_digital_gain, &c.digital_gain_db);
    } else {
      changed |= internal::TakeOption(in.agc_digital_gain, &c.digital_gain_db);
    }
    changed |= internal::TakeOption(in.agc_limiter_enable, &c.limiter_enable);
    if (changed) {
      RTC_LOG_M(LM_AUDIO, LS_INFO)
          << "pre-process agc_enable: " << c.agc_enable
          << ", agc_mode:" << c.agc_mode << ", agc_level:" << c.agc_level
          << ", target_gain_db:" << c.target_gain_db
          << ", digital_gain_db:" << c.digital_gain_db
          << ", limiter_enable:" << c.limiter_enable;
      prep->set_agc_config(&c);
    }
  }
  // 9. Voice activity.
  {
    VadConfig c = *prep->get_vad_config();
    bool wanted = in.vad_enable;
    if (in.vad_indication) {
      if (!c.prep_vad_enable) {
        RTC_LOG_M(LM_AUDIO, LS_INFO)
            << "enable_vad_indication, enable pre-process prep_vad_enable";
      }
      wanted = true;
    }
    const int32_t level = c.prep_vad_level > 3 ? 2 : c.prep_vad_level;
    if (wanted != c.prep_vad_enable ||
        in.vad_enable_process != c.prep_vad_enable_process ||
        in.vad_level != level) {
      c.prep_vad_enable = wanted;
      c.prep_vad_enable_process = in.vad_enable_process;
      c.prep_vad_level = in.vad_level;
      RTC_LOG_M(LM_AUDIO, LS_INFO)
          << "pre-process prep_vad_enable: " << c.prep_vad_enable
          << ", prep_vad_enable_process: " << c.prep_vad_enable_process
          << ", prep_vad_level:" << c.prep_vad_level;
      prep->set_vad_config(&c);
    }
  }
  // 10. Noise-suppression model download.
  {
    PeltraNsConfig c = *prep->get_peltra_ns_config();
    if (in.peltra_ns_enable != c.prep_peltra_ns_config ||
        in.peltra_ns_wait_time != c.prep_peltra_wait_time ||
        in.peltra_ns_download_domain != c.prep_peltra_ns_download_domain) {
      c.prep_peltra_ns_config = in.peltra_ns_enable;
      c.prep_peltra_wait_time = in.peltra_ns_wait_time;
      c.prep_peltra_ns_download_domain = in.peltra_ns_download_domain;
      RTC_LOG_M(LM_AUDIO, LS_INFO)
          << "pre-process prep_peltra_ns_config: " << c.prep_peltra_ns_config
          << ", prep_peltra_wait_time: " << c.prep_peltra_wait_time
          << ", prep_peltra_ns_download_domain:"
          << c.prep_peltra_ns_download_domain;
      prep->set_peltra_ns_config(&c);
    }
  }
  // 11. Vocal loudness normalisation.
  if (loudness_normalizer) {
    LoudnormConfig s = *loudness_normalizer->config();
    const vexo::VaeLoudnormConfig& l = in.loudnorm;
    if ((in.loudnorm_enable ? 1 : 0) != s.enable ||
        l.vocal_target_loudness != s.target_loudness ||
        l.vocal_noise_level != s.noise_level ||
        l.vocal_peak_limit != s.peak_limit || l.vocal_max_gain != s.max_gain ||
        l.vocal_min_gain != s.min_gain ||
        l.vocal_gain_increase != s.gain_increase ||
        l.vocal_gain_decrease != s.gain_decrease ||
        l.vocal_window_duration != s.window_duration) {
      s.enable = in.loudnorm_enable ? 1 : 0;
      s.target_loudness = l.vocal_target_loudness;
      s.noise_level = l.vocal_noise_level;
      s.peak_limit = l.vocal_peak_limit;
      s.max_gain = l.vocal_max_gain;
      s.min_gain = l.vocal_min_gain;
      s.gain_increase = l.vocal_gain_increase;
      s.gain_decrease = l.vocal_gain_decrease;
      s.window_duration = l.vocal_window_duration;
      loudnorm_enabled_ = s.enable != 0;
      RTC_LOG_M(LM_AUDIO, LS_INFO)
          << "pre-process vocal loudnorm enable: " << s.enable
          << ", vocal_target_loudness: " << s.target_loudness
          << ", vocal_noise_level: " << s.noise_level
          << ", vocal_peak_limit: " << s.peak_limit
          << ", vocal_max_gain: " << s.max_gain
          << ", vocal_min_gain: " << s.min_gain
          << ", vocal_gain_increase: " << s.gain_increase
          << ", vocal_gain_decrease: " << s.gain_decrease
          << ", vocal_window_duration: " << s.window_duration;
      loudness_normalizer->set_config(s);
    }
  }
  // 12. Pitch.
  if (in.vocal_pitch_shift != time_pitch_config.pitch_shift) {
    time_pitch_config.pitch_shift = in.vocal_pitch_shift;
    RTC_LOG_M(LM_AUDIO, LS_INFO)
        << "pre-process time-pitch modifier pitch shift: "
        << in.vocal_pitch_shift;
    if (time_pitch_modifier)
      time_pitch_modifier->tpm_init_with_config(time_pitch_config);
  }
  // 13.
  capture_volume_percent_ = in.vocal_volume * in.record_volume / 100;
  // 14., 15.
  const int32_t mic_select = in.mic_select.load();
  if (mic_select != prep->get_mic_channel())
    prep->set_mic_channel(mic_select);
  if (headset_flag != prep->get_mic_combine_enable())
    prep->set_mic_combine_enable(headset_flag);
  if (router != prep->get_device_kind()) {
    prep->set_device_kind(router);
    router_changed_ = true;
  }
}

void NBRAudioPreprocessNode::PublishStatistics(AudioPipelineContext* context) {
  PreprocessNodeStats stats;
  if (voice_preprocessor_) {
    if (const VoicePreProcessStats* prep = voice_preprocessor_->get_stats()) {
      stats.prep = *prep;
      stats.has_prep_stats = true;
    }
  }
  stats.capture_volume_percent = capture_volume_percent_;
  stats.rms_level = rms_level_;
  stats.loudnorm_rtf = loudness_rtf_.GetRtf();
  stats.raw_filter_rtf = raw_filters.rtf();
  stats.processed_filter_rtf = processed_filters.rtf();
  stats.loudnorm_enabled = loudnorm_enabled_;
  const bool spectrum_on =
      context != nullptr &&
      context->audio_input_pipeline_context.spectrum_indication;
  const bool vad_on = context != nullptr &&
                      context->audio_input_pipeline_context.vad_indication;
  stats.spectrum_value = 0.0f;
  if (spectrum_analyzer && spectrum_on &&
      !spectrum_analyzer->Spectrum().empty()) {
    const std::vector<float>& bands = spectrum_analyzer->Spectrum();
    stats.spectrum_value = bands.front();
    if (bands.size() == stats.spectrum.size()) {
      std::copy(bands.begin(), bands.end(), stats.spectrum.begin());
      stats.has_spectrum = true;
    }
  }
  if (!vad_on || !spectrum_analyzer)
    stats.vad_indication = -1;
  else if (rms_level_ <= 200)
    stats.vad_indication = 0;
  else
    stats.vad_indication = spectrum_analyzer->IsActive() ? 1 : 0;
  std::lock_guard<std::mutex> lock(stats_mutex_);
  stats_ = stats;
}

int32_t NBRAudioPreprocessNode::on_push(NBRInputPort* port,
                                        std::unique_ptr<NBRBuffer>& buffer) {
  namespace internal = audio_preprocess_node_internal;
  // 1., 2.
  if (!buffer || buffer->kind() != kRawAudio)
    return 1003;
  if (state() != kPlaying)
    return 1001;
  AudioPipelineContext* context = NodeCompositeContext(pipeline());
  // Processing runs with the voice-processing switch and a real local
  // capture; the screen-share switch picks the main far end's port.
  const bool processing_enabled =
      context != nullptr &&
      context->audio_input_pipeline_context.enable_sw_apm &&
      context->audio_input_pipeline_context.process_strategy.load();
  screen_reference_active =
      context != nullptr &&
      context->audio_input_pipeline_context.screen_share_reference.load();
  VoicePreProcessor* prep = voice_preprocessor_.get();

  // 3. The main canceller's far end.
  const bool main_far_end =
      (port == reference_ && !screen_reference_active) ||
      (port == screen_reference && screen_reference_active);
  if (port != nullptr && main_far_end) {
    NBRAudioFrame* frame = internal::FrameOfBuffer(buffer);
    if (frame == nullptr)
      return 1003;
    if (processing_enabled && prep != nullptr)
      prep->prep_process_render_frame(frame);
    return 0;
  }
  // 4. The front canceller's far ends.
  if (port != nullptr &&
      (port == music_reference || port == hook_device_reference)) {
    const int32_t scene = prep != nullptr ? prep->get_capture_scenario() : 0;
    const bool used = (port == music_reference && scene == 1) ||
                      (port == hook_device_reference && scene == 2);
    if (!used)
      return 0;
    NBRAudioFrame* frame = internal::FrameOfBuffer(buffer);
    if (frame == nullptr)
      return 1003;
    if (processing_enabled)
      prep->prep_process_front_render_frame(frame);
    return 0;
  }
  // 5.
  if (port == nullptr || port != capture_)
    return 1000;

  // 6., 7.
  ApplyConfiguration(context);
  if (prep != nullptr && prep->get_capture_scenario() == 2 &&
      hook_device_reference != nullptr) {
    NBRAudioJitterBufferPullRequest request;
    request.sample_rate =
        context != nullptr
            ? context->audio_input_pipeline_context.capture_sample_rate.load()
            : 16000;
    request.channel_num = 2;
    for (int i = 0; i < 3; ++i) {
      std::unique_ptr<NBRBuffer> far;
      if (hook_device_reference->pull(far, request) != 0 || !far)
        break;
      NBRAudioFrame* frame = internal::FrameOfBuffer(far);
      if (frame == nullptr)
        break;
      if (processing_enabled)
        prep->prep_process_front_render_frame(frame);
    }
  }
  // 8.
  NBRAudioFrame* frame = internal::FrameOfBuffer(buffer);
  if (frame == nullptr || frame->sample_rate_hz() <= 0)
    return 1003;
  const double duration = static_cast<double>(frame->samples_per_channel()) /
                          frame->sample_rate_hz();
  // 9. Raw filters.
  raw_filters.Run(frame, duration, -1);
  // 10. The ear monitor before processing.
  const bool headset_flag =
      context != nullptr && (context->mixing.headset_on.load() ||
                             context->audio_input_pipeline_context
                                 .ear_monitor_without_headset.load());
  bool processed_filters_done = false;
  if (ear_monitor_enabled && headset_flag && ear_monitor_ != nullptr &&
      !(hf_ear_monitor_enabled && ear_monitor_ != nullptr)) {
    processed_filters.Run(frame, duration, -1);
    processed_filters_done = true;
    ear_monitor_frame->frame()->CopyFrom(*frame);
    auto monitor = std::make_unique<NBRBuffer>(kRawAudio);
    monitor->append_shared_memory(ear_monitor_frame);
    ear_monitor_->push(monitor);
  }
  // 11. The voice chain.
  if (processing_enabled && prep != nullptr) {
    if (!router_changed_)
      router_changed_ =
          context->audio_input_pipeline_context.router_changed.load();
    if (router_changed_) {
      RTC_LOG_M(LM_AUDIO, LS_INFO)
          << "[Audio][PreprocessNode] router_changed_ is " << 1;
      prep->set_aecx_reset(true);
      context->audio_input_pipeline_context.router_changed.store(false);
      router_changed_ = false;
    }
    prep->prep_process_capture_frame(frame);
    const int32_t delay =
        ProcessingDelayMs(*prep->get_aec_config(), *prep->get_ans_config());
    uint64_t captured = 0;
    if (delay > 0 && buffer->find_side_data(kCaptureTimeKey, &captured) &&
        static_cast<uint64_t>(delay) < captured / 1000000) {
      buffer->set_side_data(kCaptureTimeKey,
                            captured - static_cast<uint64_t>(delay) * 1000000);
    }
  }
  // 12. Level.
  loudness_before_.ComputeLevel(*frame, 0.01);
  const double energy = loudness_before_.TotalEnergy();
  const double total = loudness_before_.TotalDuration();
  rms_level_ = 0;
  if (energy > previous_energy && total > previous_duration) {
    rms_level_ = static_cast<int32_t>(
        floor(sqrt((energy - previous_energy) / (total - previous_duration)) *
              32767));
  }
  previous_energy = energy;
  previous_duration = total;
  // 13.
  if (loudnorm_enabled_ && loudness_normalizer) {
    const int64_t start = clock_.NowNs();
    loudness_normalizer->process(frame);
    loudness_after_.ComputeLevel(*frame, 0.01);
    loudness_rtf_.AddSample(clock_.NowNs() - start, 10000000);
  }
  // 14.
  if (time_pitch_modifier && time_pitch_config.pitch_shift != 0) {
    if (frame->sample_rate_hz() != time_pitch_config.sample_rate ||
        static_cast<int32_t>(frame->num_channels()) !=
            time_pitch_config.channel_num) {
      time_pitch_config.sample_rate = frame->sample_rate_hz();
      time_pitch_config.channel_num =
          static_cast<int32_t>(frame->num_channels());
      time_pitch_modifier->tpm_init_with_config(time_pitch_config);
    }
    time_pitch_modifier->tpm_process_frame(frame);
  }
  // 15.
  if (capture_volume_percent_ != 100 && volume_controller_) {
    volume_controller_->SetGain(capture_volume_percent_ / 100.0);
    volume_controller_->ProcessFrame(frame);
  }
  // 16.
  if (!processed_filters_done)
    processed_filters.Run(frame, duration, -1);
  // 17.
  PublishStatistics(context);
  processed_frame->frame()->CopyFrom(*frame);
  // 20. The ear monitor after processing.
  if (hf_ear_monitor_enabled && ear_monitor_ != nullptr) {
    auto monitor = std::make_unique<NBRBuffer>(kRawAudio);
    monitor->append_shared_memory(processed_frame);
    ear_monitor_->push(monitor);
  }
  // 21. Spectrum and voice indication.
  if (context != nullptr) {
    const auto& in = context->audio_input_pipeline_context;
    if ((in.spectrum_indication || in.vad_indication) && !spectrum_analyzer) {
      spectrum_analyzer = std::make_unique<AudioSpectrumAnalyzer>(
          512, context->codec.spectrum_smoothing_factor);
    }
    if (in.spectrum_indication && spectrum_analyzer)
      spectrum_analyzer->AddFrame(processed_frame->frame());
    if (in.vad_indication && spectrum_analyzer) {
      // With voice processing on, the pre-processor's detector decides;
      // otherwise the analyser judges the level itself.
      if (processing_enabled && voice_preprocessor_)
        spectrum_analyzer->UpdateActivityFromFlag(
            voice_preprocessor_->get_vad_activity());
      else
        spectrum_analyzer->UpdateActivityFromLevel(processed_frame->frame());
    }
  }
  // 22.
  if (input_mix != nullptr) {
    buffer->memories().clear();
    buffer->append_shared_memory(processed_frame);
    input_mix->push(buffer);
  }
  return 0;
}

std::unique_ptr<NBRNode> NBRAudioPreprocessNodeFactory::create(void*) {
  return std::make_unique<NBRAudioPreprocessNode>(this);
}

}  // namespace nbr
