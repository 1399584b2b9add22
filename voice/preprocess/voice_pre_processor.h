/*
 * VoicePreProcessor: the voice library's capture processor (echo
 * cancellation against one or two far ends, noise suppression, gain control,
 * voice activity detection) as the pre-process node drives it.
 *
 * VXDefaultPreProcessImpl, made by CreateVoicePreProcessor, keeps every
 * configuration it is given and passes frames through unchanged: it has no
 * voice activity result (-1) and no statistics. Its settings are guarded by
 * one mutex; render and capture calls may come from different threads.
 */
#ifndef VOICE_PREPROCESS_VOICE_PRE_PROCESSOR_H_
#define VOICE_PREPROCESS_VOICE_PRE_PROCESSOR_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>

#include "voice/base/nbr_audio_frame.h"

namespace nbr {

struct PrepAecConfig {
  bool enable = false;
  bool fft_using_neon = false;
  int32_t type = 0;
  int32_t channel_mode = 0;
  int32_t level = 0;
  int32_t bgm_level = 0;
  int32_t delay_mode = 0;
  int32_t render_reset_threshold = 0;
  bool reference_stereo = false;
};

struct PrepAnsConfig {
  bool enable = false;
  int32_t mode = 0;
  int32_t level = 0;
};

struct PrepModelPathConfig {
  bool enable = false;
  std::string path;
};

struct PrepPeltraNsConfig {
  bool enable = false;
  uint16_t wait_time = 0;
  std::string download_domain;
};

struct PrepAgcConfig {
  bool enable = false;
  int32_t level = 0;
  int32_t mode = 0;
  int32_t target_gain_db = 0;
  int32_t digital_gain_db = 0;
  bool limiter_enable = false;
};

struct PrepVadConfig {
  bool enable = false;
  bool enable_process = false;
  int32_t level = 0;
};

// The pre-processor's measurements, copied into the capture statistics.
struct PrepStats {
  float erle = 0.0f;
  int32_t delay_ms = 0;
  int32_t echo_level = 0;
  bool aec_active = false;
  bool ans_active = false;
  bool agc_active = false;
};

class VoicePreProcessor {
 public:
  virtual ~VoicePreProcessor() = default;
  virtual int32_t prep_initialize() = 0;
  virtual int32_t prep_process_capture_frame(NBRAudioFrame* frame) = 0;
  virtual int32_t prep_process_front_render_frame(
      const NBRAudioFrame* frame) = 0;
  virtual int32_t prep_process_render_frame(const NBRAudioFrame* frame) = 0;
  virtual void set_router_changed(bool changed) = 0;
  virtual void set_aec_scene(int32_t scene) = 0;
  virtual int32_t get_aec_scene() = 0;
  virtual void set_front_aec_config(const PrepAecConfig& config) = 0;
  virtual PrepAecConfig get_front_aec_config() = 0;
  virtual void set_aec_config(const PrepAecConfig& config) = 0;
  virtual PrepAecConfig get_aec_config() = 0;
  virtual void set_ans_config(const PrepAnsConfig& config) = 0;
  virtual PrepAnsConfig get_ans_config() = 0;
  virtual void set_model_path_config(const PrepModelPathConfig& config) = 0;
  virtual PrepModelPathConfig get_model_path_config() = 0;
  virtual void set_peltra_ns_config(const PrepPeltraNsConfig& config) = 0;
  virtual PrepPeltraNsConfig get_peltra_ns_config() = 0;
  virtual void set_agc_config(const PrepAgcConfig& config) = 0;
  virtual PrepAgcConfig get_agc_config() = 0;
  virtual void set_vad_config(const PrepVadConfig& config) = 0;
  virtual PrepVadConfig get_vad_config() = 0;
  virtual void set_mic_select(int32_t select) = 0;
  virtual int32_t get_mic_select() = 0;
  virtual void set_headset_on(bool on) = 0;
  virtual bool get_headset_on() = 0;
  virtual void set_audio_router(const std::string& router) = 0;
  virtual std::string get_audio_router() = 0;
  // Null when there are no statistics.
  virtual const PrepStats* get_stats() = 0;
  // -1 undecided, else 0 or 1.
  virtual int32_t get_vad_result() = 0;
  virtual void set_headsetusb_ui_enable(bool enable) = 0;
};

class VXDefaultPreProcessImpl : public VoicePreProcessor {
 public:
  int32_t prep_initialize() override { return 0; }
  int32_t prep_process_capture_frame(NBRAudioFrame*) override { return 0; }
  int32_t prep_process_front_render_frame(const NBRAudioFrame*) override {
    return 0;
  }
  int32_t prep_process_render_frame(const NBRAudioFrame*) override { return 0; }
  void set_router_changed(bool value) override;
  void set_aec_scene(int32_t value) override;
  int32_t get_aec_scene() override;
  void set_front_aec_config(const PrepAecConfig& value) override;
  PrepAecConfig get_front_aec_config() override;
  void set_aec_config(const PrepAecConfig& value) override;
  PrepAecConfig get_aec_config() override;
  void set_ans_config(const PrepAnsConfig& value) override;
  PrepAnsConfig get_ans_config() override;
  void set_model_path_config(const PrepModelPathConfig& value) override;
  PrepModelPathConfig get_model_path_config() override;
  void set_peltra_ns_config(const PrepPeltraNsConfig& value) override;
  PrepPeltraNsConfig get_peltra_ns_config() override;
  void set_agc_config(const PrepAgcConfig& value) override;
  PrepAgcConfig get_agc_config() override;
  void set_vad_config(const PrepVadConfig& value) override;
  PrepVadConfig get_vad_config() override;
  void set_mic_select(int32_t value) override;
  int32_t get_mic_select() override;
  void set_headset_on(bool value) override;
  bool get_headset_on() override;
  void set_audio_router(const std::string& value) override;
  std::string get_audio_router() override;
  const PrepStats* get_stats() override { return nullptr; }
  int32_t get_vad_result() override { return -1; }
  void set_headsetusb_ui_enable(bool) override {}

 private:
  std::mutex mutex_;
  bool router_changed_ = false;
  int32_t aec_scene_ = 0;
  PrepAecConfig front_aec_;
  PrepAecConfig aec_;
  PrepAnsConfig ans_;
  PrepModelPathConfig model_path_;
  PrepPeltraNsConfig peltra_ns_;
  PrepAgcConfig agc_;
  PrepVadConfig vad_;
  int32_t mic_select_ = 0;
  bool headset_on_ = false;
  std::string audio_router_;
};

// The voice library's factory.
std::unique_ptr<VoicePreProcessor> CreateVoicePreProcessor();

}  // namespace nbr

#endif  // VOICE_PREPROCESS_VOICE_PRE_PROCESSOR_H_
