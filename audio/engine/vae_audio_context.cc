#include "audio/engine/vae_audio_context.h"

#include "audio/engine/vae_json_text.h"
#include "base/rtc/logging.h"

namespace vexo {

namespace vae_context_internal {

void AddIfSet(VaeOrderedJson* json,
              const char* key,
              const VaeOptional<bool>& value) {
  if (value.has)
    json->add(key, value.value);
}

void AddIfSet(VaeOrderedJson* json,
              const char* key,
              const VaeOptional<int32_t>& value) {
  if (value.has)
    json->add(key, value.value);
}

}  // namespace vae_context_internal

void VaeAudioContext::copy_configuration_to_context(
    const VexoAudioEngineConfigure& c) {
  using vae_context_internal::AddIfSet;
  std::lock_guard<std::mutex> lock(settings_mutex);
  VaeAudioInputPipelineContext& in = audio_input_pipeline_context;
  VaeAudioOutputPipelineContext& out = audio_output_pipeline_context;

  in.aec_hw = c.aec.hw;
  in.aec_sw = c.aec.sw;
  in.aec_fft_using_neon = c.aec.fft_using_neon;
  in.aec_channel_mode = c.aec.aec_channel_mode;
  in.aec_headset_channel_mode = c.aec.aec_headset_channel_mode;
  in.aec_headsetusb_channel_mode = c.aec.aec_headsetusb_channel_mode;
  in.aec_level = c.aec.level;
  in.aec_headset_level = c.aec.headset_level;
  in.aec_headsetusb_level = c.aec.headsetusb_level;
  in.aec_delay_mode = c.aec.delay_mode;
  in.aec_type = c.aec.type;
  in.aec_causal = c.aec.causal;
  in.aec_hres = c.aec.hres;
  in.aec_render_rst_thld = c.aec.render_reset_thld;
  in.aec_ref_stereo = c.aec.ref_stereo;
  in.aec_bgm_aec_level = c.aec.bgm_aec_level;
  VaeOrderedJson aec;
  AddIfSet(&aec, "hw", in.aec_hw);
  AddIfSet(&aec, "sw", in.aec_sw);
  AddIfSet(&aec, "fft_using_neon", in.aec_fft_using_neon);
  AddIfSet(&aec, "level", in.aec_level);
  AddIfSet(&aec, "headset_level", in.aec_headset_level);
  AddIfSet(&aec, "headsetusb_level", in.aec_headsetusb_level);
  AddIfSet(&aec, "delay_mode", in.aec_delay_mode);
  AddIfSet(&aec, "type", in.aec_type);
  AddIfSet(&aec, "render_rst_thld", in.aec_render_rst_thld);
  AddIfSet(&aec, "ref_stereo", in.aec_ref_stereo);
  AddIfSet(&aec, "causal", in.aec_causal);
  AddIfSet(&aec, "hres", in.aec_hres);
  AddIfSet(&aec, "bgm_aec_level", in.aec_bgm_aec_level);
  RTC_LOG(LS_INFO)
      << "json config to context, audio_input_pipeline_context aec "
      << aec.text();

  in.aec_scene = c.aec_scene;
  RTC_LOG(LS_INFO)
      << "json config to context, audio_input_pipeline_context aec_scene "
      << c.aec_scene.value;

  in.front_aec_sw = c.front_aec.sw;
  in.front_aec_fft_using_neon = c.front_aec.fft_using_neon;
  in.front_aec_type = c.front_aec.type;
  in.front_aec_delay_mode = c.front_aec.delay_mode;
  in.front_aec_render_rst_thld = c.front_aec.render_reset_thld;
  in.front_aec_ref_stereo = c.front_aec.ref_stereo;
  in.front_aec_level = c.front_aec.level;
  in.front_aec_headset_level = c.front_aec.headset_level;
  in.front_aec_headsetusb_level = c.front_aec.headsetusb_level;
  VaeOrderedJson front;
  AddIfSet(&front, "sw", in.front_aec_sw);
  AddIfSet(&front, "fft_using_neon", in.front_aec_fft_using_neon);
  AddIfSet(&front, "type", in.front_aec_type);
  AddIfSet(&front, "delay_mode", in.front_aec_delay_mode);
  AddIfSet(&front, "render_rst_thld", in.front_aec_render_rst_thld);
  AddIfSet(&front, "aec_ref_stereo", in.front_aec_ref_stereo);
  AddIfSet(&front, "level", in.front_aec_level);
  AddIfSet(&front, "headset_level", in.front_aec_headset_level);
  AddIfSet(&front, "headsetusb_level", in.front_aec_headsetusb_level);
  RTC_LOG(LS_INFO)
      << "json config to context, audio_input_pipeline_context front_aec "
      << front.text();

  in.ans_hw = c.ans.hw;
  in.ans_sw = c.ans.sw;
  in.ans_type = c.ans.type;
  in.ans_level = c.ans.level;
  in.ans_headset_level = c.ans.headset_level;
  in.ans_headset_levelusb = c.ans.headsetusb_level;
  in.ans_tns = c.ans.tns;
  in.ans_rnn = c.ans.rnn;
  in.ans_ainr_type = c.ans.ainr_type;
  in.ans_anr = c.ans.anr;
  in.ans_nrmode = c.ans.nrmode;
  in.ans_pitchfilter = c.ans.pitchfilter;
  in.ans_nsx_enhance = c.ans.nsx_enhance;
  out.ans_playback_nsx = c.ans.playback_nsx;
  VaeOrderedJson ans;
  AddIfSet(&ans, "hw", in.ans_hw);
  AddIfSet(&ans, "sw", in.ans_sw);
  AddIfSet(&ans, "type", in.ans_type);
  AddIfSet(&ans, "level", in.ans_level);
  AddIfSet(&ans, "headset_level", in.ans_headset_level);
  AddIfSet(&ans, "headset_levelusb", in.ans_headset_levelusb);
  AddIfSet(&ans, "tns", in.ans_tns);
  AddIfSet(&ans, "rnn", in.ans_rnn);
  AddIfSet(&ans, "ainr_type", in.ans_ainr_type);
  AddIfSet(&ans, "anr", in.ans_anr);
  AddIfSet(&ans, "nrmode", in.ans_nrmode);
  AddIfSet(&ans, "pitchfilter", in.ans_pitchfilter);
  AddIfSet(&ans, "playback_nsx", out.ans_playback_nsx);
  AddIfSet(&ans, "nsx_enhance", in.ans_nsx_enhance);
  RTC_LOG(LS_INFO)
      << "json config to context, audio_input_pipeline_context ans : "
      << ans.text();

  in.agc_hw = c.agc.hw;
  in.agc_sw = c.agc.sw;
  in.agc_type = c.agc.type;
  in.agc_level = c.agc.level;
  in.agc_headset_level = c.agc.headset_level;
  in.agc_headsetusb_level = c.agc.headsetusb_level;
  in.agc_target_level = c.agc.target_level;
  in.agc_headset_target_level = c.agc.headset_target_level;
  in.agc_headsetusb_target_level = c.agc.headsetusb_target_level;
  in.agc_limiter_enable = c.agc.limiter_enable;
  in.agc_mode = c.agc.mode;
  in.agc_target_dbov = c.agc.target_dbov;
  in.agc_digital_gain = c.agc.digital_gain;
  in.agc_headset_digital_gain = c.agc.headset_digital_gain;
  in.agc_headsetusb_digital_gain = c.agc.headsetusb_digital_gain;
  in.agc_aagc_enable = c.agc.aagc_enable;
  in.agc_aagc_target = c.agc.aagc_target;
  in.agc_dagc_platform_gain = c.agc.dagc_platform_gain;
  in.agc_limiter_target = c.agc.limiter_target;
  out.agc_playback_dagc = c.agc.playback_dagc;
  VaeOrderedJson agc;
  AddIfSet(&agc, "hw", in.agc_hw);
  AddIfSet(&agc, "sw", in.agc_sw);
  AddIfSet(&agc, "type", in.agc_type);
  AddIfSet(&agc, "level", in.agc_level);
  AddIfSet(&agc, "headset_level", in.agc_headset_level);
  AddIfSet(&agc, "headsetusb_level", in.agc_headsetusb_level);
  AddIfSet(&agc, "target_level", in.agc_target_level);
  AddIfSet(&agc, "target_dbov", in.agc_target_dbov);
  AddIfSet(&agc, "digital_gain", in.agc_digital_gain);
  AddIfSet(&agc, "limiter_enable", in.agc_limiter_enable);
  AddIfSet(&agc, "mode", in.agc_mode);
  AddIfSet(&agc, "aagc_enable", in.agc_aagc_enable);
  AddIfSet(&agc, "aagc_target", in.agc_aagc_target);
  AddIfSet(&agc, "dagc_platform_gain", in.agc_dagc_platform_gain);
  AddIfSet(&agc, "limiter_target", in.agc_limiter_target);
  AddIfSet(&agc, "playback_dagc", out.agc_playback_dagc);
  RTC_LOG(LS_INFO)
      << "json config to context, audio_input_pipeline_context agc : "
      << agc.text();

  in.dfx = c.dfx;
  in.vad_enable = c.vad.enable;
  in.vad_enable_process = c.vad.enable_process;
  in.vad_level = c.vad.level;
  in.peltra_ns_enable = c.peltra_ns.enable;
  in.peltra_ns_wait_time = c.peltra_ns.wait_time;
  in.peltra_ns_download_domain = c.peltra_ns.download_domain;
  in.howl_detect = c.howl_detect;
  in.quality_score_enable = c.quality_score_enable;
  in.declipper_enable = c.declipper_enable;
  in.aec_type_switch_enable = c.aec_type_switch_enable;
  in.noused_three_band_QMF = c.noused_three_band_QMF;
  if (c.preprocess_subthread_enable.has)
    in.preprocess_subthread_enable = c.preprocess_subthread_enable.value;
  RTC_LOG(LS_INFO) << "json config to context, audio_input_pipeline_context "
                      "preprocess subthread: "
                   << VaeOrderedJson()
                          .add("preprocess_subthread_enable",
                               in.preprocess_subthread_enable)
                          .text();
  out.ear_monitor_queue_size = c.ear_monitor_queue_size;
  in.raise_updated();
}

void VaeAudioContext::refresh_for_stream_update(
    const VexoAudioEngineConfigure& c) {
  std::lock_guard<std::mutex> lock(settings_mutex);
  codec.cng_type = c.codec.cng_type;
  codec.dec_fs = c.codec.opus.dec_fs;
  codec.tarsi_dec_enable = c.codec.tarsi.dec_enable;
  codec.report_stall = c.enable_report_stall_after_seconds;
  VaeAudioOutputPipelineContext& out = audio_output_pipeline_context;
  out.screen_audio = c.screen_audio;
  out.screen_audio_configured = true;
  out.context_updated.exchange(true);
  VaeAudioInputPipelineContext& in = audio_input_pipeline_context;
  in.loudnorm_enable = c.loudnorm.enable;
  in.loudnorm_enable_aux = c.loudnorm.enable;
  in.loudnorm = c.loudnorm;
  out.loudnorm_enable = c.loudnorm.enable;
  out.loudnorm = c.loudnorm;
  out.playback_post = c.playback_post;
  out.ducking = c.ducking;
}

VaeRatioStats& VaeRatioStats::operator=(const VaeRatioStats& other) {
  for (int i = 0; i < 4; ++i)
    ratios_[i] = other.ratios_[i];
  busy_ = other.busy_.load();
  total_ = other.total_.load();
  accelerate_ = other.accelerate_.load();
  preemptive_expand_ = other.preemptive_expand_.load();
  speech_expand_ = other.speech_expand_.load();
  noise_expand_ = other.noise_expand_.load();
  return *this;
}

void VaeRatioStats::add_total(int32_t duration_ms, int32_t sample_rate) {
  if (busy_)
    return;
  total_ += static_cast<uint32_t>(static_cast<int64_t>(duration_ms) *
                                  sample_rate / 1000);
  if (total_ > static_cast<uint32_t>(60 * sample_rate)) {
    total_ = 0;
    accelerate_ = 0;
    preemptive_expand_ = 0;
    speech_expand_ = 0;
    noise_expand_ = 0;
  }
}

void VaeRatioStats::add_accelerate(uint32_t count) {
  if (!busy_)
    accelerate_ += count;
}

void VaeRatioStats::add_preemptive_expand(uint32_t count) {
  if (!busy_)
    preemptive_expand_ += count;
}

void VaeRatioStats::add_speech_expand(uint32_t count) {
  if (!busy_)
    speech_expand_ += count;
}

void VaeRatioStats::add_noise_expand(uint32_t count) {
  if (!busy_)
    noise_expand_ += count;
}

void VaeRatioStats::snapshot() {
  busy_ = true;
  const uint32_t total = total_;
  auto ratio = [total](uint32_t x) -> float {
    if (x == 0)
      return 0.0f;
    if (x >= total)
      return 1.0f;
    return static_cast<float>(x / (total + 0.01));
  };
  const uint32_t speech = speech_expand_;
  ratios_[0] = ratio(accelerate_);
  ratios_[1] = ratio(preemptive_expand_);
  ratios_[2] = ratio(speech + noise_expand_);
  ratios_[3] = ratio(speech);
  total_ = 0;
  accelerate_ = 0;
  preemptive_expand_ = 0;
  speech_expand_ = 0;
  noise_expand_ = 0;
  busy_ = false;
}

}  // namespace vexo
