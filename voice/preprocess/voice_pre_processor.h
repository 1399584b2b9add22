/*
 * VoicePreProcessor: the interface through which the pre-process node runs
 * the voice chain on captured audio; VXDefaultPreProcessImpl is its only
 * implementation (made by VexoVoiceEngineFactory::create_voice_pre_processor).
 *
 * The node configures the instance, calls prep_initialize once, hands every
 * 10 ms far-end frame to prep_process_front_render_frame (far end A) or
 * prep_process_render_frame (far end B) and every 10 ms capture frame to
 * prep_process_capture_frame, which processes it in place. AEC type 8 runs
 * the AEC-live chain (two VAAecLiveImpl wrappers); every other type runs the
 * modular chain on a band-split buffer: microphone combination, AEC3X
 * (AudioProcessor), the RNNoise-derived suppressor, gain control and the
 * voice-activity marking.
 *
 * Threads and locks: two recursive mutexes, the render-side lock and the
 * capture-side lock, always taken in that order. The render entries hold
 * the render-side lock (and the capture-side lock around a stream update);
 * the capture entry holds the capture-side lock around its processing and
 * both around the stream check and the AEC-live channel-mode changes (which
 * take the render-side lock inside the wrappers); the configuration setters,
 * prep_initialize and the destructor take both. The capture-scenario,
 * microphone-channel and combination settings are atomics and take no lock; the
 * device kind is replaced under the capture-side lock. Far-end frames wait in
 * AudioFrameQueues (their own mutex each) until the capture entry pops them.
 *
 * Results: 0 success; 10000 a render frame of the wrong length; 10001 any
 * other refused frame or setting. A refused frame is left as it was.
 */
#ifndef VOICE_PREPROCESS_VOICE_PRE_PROCESSOR_H_
#define VOICE_PREPROCESS_VOICE_PRE_PROCESSOR_H_

#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "voice/base/audio_level_meter.h"
#include "voice/base/audio_rtf_meter.h"
#include "voice/base/nbr_audio_frame.h"

namespace nimbra {
class AgcManagerDirect;
class AudioFrameQueue;
class GainControlImpl;
class GainControlVolumeProxy;
}  // namespace nimbra

namespace nbr {

class AudioProcessor;
class CaptureDelayRing;
class RNNoiseSuppressionImpl;
class VAAecLiveImpl;
class VASelectMicImpl;
class VoiceActivityGate;
class VoiceAudioBuffer;
class VoiceDetectionImpl;

constexpr int32_t kPrepOk = 0;
constexpr int32_t kPrepWrongFrameLength = 10000;
constexpr int32_t kPrepFailed = 10001;

struct AecConfig {
  bool enable = true;
  bool fft_using_neon = false;
  int32_t type = 3;  // 3 modular chain with AEC3X, 8 AEC-live chain
  int32_t channel_mode = 1;
  int32_t level = 2;
  int32_t bgm_level = 2;
  int32_t delay_mode = 1;
  int32_t render_reset_threshold = 5;
  bool ref_stereo = false;
};

struct AnsConfig {
  bool enable = true;
  int32_t mode = 0;  // 1 RNNoise-derived suppressor, else AEC3X's
  int32_t level = 2;
};

struct AgcConfig {
  bool agc_enable = true;
  int32_t agc_level = 1;  // stored only
  int32_t agc_mode = 0;   // 2 also runs the AEC-live wrapper's gain control
  int32_t target_gain_db = -6;
  int32_t digital_gain_db = 9;
  bool limiter_enable = true;
};

struct VadConfig {
  bool prep_vad_enable = false;
  bool prep_vad_enable_process = false;
  int32_t prep_vad_level = 1;
};

struct PeltraNsConfig {
  bool prep_peltra_ns_config = false;
  uint16_t prep_peltra_wait_time = 60;
  std::string prep_peltra_ns_download_domain;
};

// Stored and returned only.
struct PathConfig {
  bool enable = false;
  std::string path;
};

struct VoicePreProcessStats {
  int32_t scenario = 0;
  bool front_aec_enable = false;
  int32_t front_aec_type = 0;
  int32_t front_aec_level = 0;
  int32_t front_aec_state = -1;
  bool aec_enable = false;
  int32_t aec_type = 0;
  int32_t aec_level = 0;
  bool ans_enable = false;
  int32_t ans_mode = 0;
  int32_t ans_level = 0;
  bool agc_enable = false;
  int32_t agc_mode = 0;
  float erl = -1.0f;
  float erle = -1.0f;
  int32_t aec_delay = -1;
  int32_t reserved_int[2] = {-1, -1};
  float reserved_float[2] = {-1.0f, -1.0f};
  float ns_level_db = -1.0f;
  float agc_gain_db = -1.0f;
  double aec_third_metric = -1.0;
  double reserved_double_1 = 0.0;
  double aec_rtf = 0.0;
  double ns_rtf = 0.0;
  double agc_rtf = 0.0;
  double reserved_double_2 = 0.0;
  int32_t input_rms_dbfs = 127;
  double input_duration = 0.0;
  double input_energy = 0.0;
  int32_t reserved_block[4] = {0, 0, 0, 0};
  int32_t aec_output_rms_dbfs = 127;
  double aec_output_peak = 0.0;
  double aec_output_duration = 0.0;
  double aec_output_energy = 0.0;
  int32_t ns_output_rms_dbfs = 127;
  double ns_output_duration = 0.0;
  double ns_output_energy = 0.0;
  int32_t agc_output_rms_dbfs = 127;
  double agc_output_duration = 0.0;
  double agc_output_energy = 0.0;
  int32_t mic_channel_setting = -1;
  bool prep_vad_enable = false;
  bool prep_vad_enable_process = false;
  int32_t prep_vad_level = 0;
  double analysis_ratio_1 = 0.0;
  double analysis_ratio_2 = 0.0;
  int32_t selected_mic_channel = -1;
  int32_t mic_rms_before = 127;
  int32_t mic_rms_after = 127;
  int32_t live_statistic = 0;
};

class VoicePreProcessor {
 public:
  virtual ~VoicePreProcessor() = default;
  virtual int32_t prep_initialize() = 0;
  virtual int32_t prep_process_capture_frame(NBRAudioFrame* frame) = 0;
  virtual int32_t prep_process_front_render_frame(
      const NBRAudioFrame* frame) = 0;
  virtual int32_t prep_process_render_frame(const NBRAudioFrame* frame) = 0;
  virtual void set_aecx_reset(bool reset) = 0;
  // The delay clamped to 0..500 ms; 10001 when it had to be clamped.
  virtual int32_t set_stream_delay_ms(int32_t delay_ms) = 0;
  virtual void set_capture_scenario(const int32_t& scenario) = 0;
  virtual int32_t get_capture_scenario() const = 0;
  virtual void set_front_aec_config(const AecConfig* config) = 0;
  virtual const AecConfig* get_front_aec_config() const = 0;
  virtual void set_aec_config(const AecConfig* config) = 0;
  virtual const AecConfig* get_aec_config() const = 0;
  virtual void set_ans_config(const AnsConfig* config) = 0;
  virtual const AnsConfig* get_ans_config() const = 0;
  virtual void set_path_config(const PathConfig* config) = 0;
  virtual const PathConfig* get_path_config() const = 0;
  virtual void set_peltra_ns_config(const PeltraNsConfig* config) = 0;
  virtual const PeltraNsConfig* get_peltra_ns_config() const = 0;
  virtual void set_agc_config(const AgcConfig* config) = 0;
  virtual const AgcConfig* get_agc_config() const = 0;
  virtual void set_vad_config(const VadConfig* config) = 0;
  virtual const VadConfig* get_vad_config() const = 0;
  virtual void set_mic_channel(int32_t channel) = 0;
  virtual int32_t get_mic_channel() const = 0;
  virtual void set_mic_combine_enable(bool enable) = 0;
  virtual bool get_mic_combine_enable() const = 0;
  virtual void set_device_kind(const std::string& kind) = 0;
  virtual std::string get_device_kind() const = 0;
  // Owned by the pre-processor; overwritten by the next call.
  virtual const VoicePreProcessStats* get_stats() = 0;
  virtual void reset() = 0;
  // 1 active, 0 passive, -1 undetermined.
  virtual int32_t get_vad_activity() = 0;
  virtual void reserved_operation() = 0;
};

struct PrepStreamFormat {
  int32_t rate = 16000;
  int32_t channels = 1;
  int32_t frames = 160;
  bool operator==(const PrepStreamFormat& o) const {
    return rate == o.rate && channels == o.channels && frames == o.frames;
  }
  bool operator!=(const PrepStreamFormat& o) const { return !(*this == o); }
};

class VXDefaultPreProcessImpl : public VoicePreProcessor {
 public:
  VXDefaultPreProcessImpl();
  ~VXDefaultPreProcessImpl() override;
  VXDefaultPreProcessImpl(const VXDefaultPreProcessImpl&) = delete;
  VXDefaultPreProcessImpl& operator=(const VXDefaultPreProcessImpl&) = delete;

  int32_t prep_initialize() override;
  int32_t prep_process_capture_frame(NBRAudioFrame* frame) override;
  int32_t prep_process_front_render_frame(const NBRAudioFrame* frame) override;
  int32_t prep_process_render_frame(const NBRAudioFrame* frame) override;
  void set_aecx_reset(bool reset) override;
  int32_t set_stream_delay_ms(int32_t delay_ms) override;
  void set_capture_scenario(const int32_t& scenario) override;
  int32_t get_capture_scenario() const override { return scenario_.load(); }
  void set_front_aec_config(const AecConfig* config) override;
  const AecConfig* get_front_aec_config() const override { return &front_aec_; }
  void set_aec_config(const AecConfig* config) override;
  const AecConfig* get_aec_config() const override { return &aec_; }
  void set_ans_config(const AnsConfig* config) override;
  const AnsConfig* get_ans_config() const override { return &ans_; }
  void set_path_config(const PathConfig* config) override;
  const PathConfig* get_path_config() const override { return &path_; }
  void set_peltra_ns_config(const PeltraNsConfig* config) override;
  const PeltraNsConfig* get_peltra_ns_config() const override {
    return &peltra_;
  }
  void set_agc_config(const AgcConfig* config) override;
  const AgcConfig* get_agc_config() const override { return &agc_; }
  void set_vad_config(const VadConfig* config) override;
  const VadConfig* get_vad_config() const override { return &vad_; }
  void set_mic_channel(int32_t channel) override { mic_channel_ = channel; }
  int32_t get_mic_channel() const override { return mic_channel_.load(); }
  void set_mic_combine_enable(bool enable) override {
    mic_combine_enable_ = enable;
  }
  bool get_mic_combine_enable() const override {
    return mic_combine_enable_.load();
  }
  void set_device_kind(const std::string& kind) override;
  std::string get_device_kind() const override;
  const VoicePreProcessStats* get_stats() override;
  void reset() override;
  int32_t get_vad_activity() override;
  void reserved_operation() override {}

  // For tests and benchmarks: the modules and the stream state.
  VAAecLiveImpl* front_live_for_testing() { return front_live_.get(); }
  VAAecLiveImpl* main_live_for_testing() { return main_live_.get(); }
  AudioProcessor* aecx_for_testing() { return aecx_.get(); }
  nimbra::GainControlImpl* gain_control_for_testing() {
    return gain_control_.get();
  }
  nimbra::AgcManagerDirect* agc_manager_for_testing() {
    return agc_manager_.get();
  }
  RNNoiseSuppressionImpl* rnnoise_for_testing() { return rnnoise_.get(); }
  VoiceDetectionImpl* voice_detection_for_testing() {
    return voice_detection_.get();
  }
  int32_t stream_delay_ms() const { return stream_delay_ms_; }
  bool stream_delay_set() const { return stream_delay_set_; }
  bool aecx_reset_pending() const { return aecx_reset_; }
  const PrepStreamFormat& capture_format() const { return capture_; }
  const PrepStreamFormat& capture_proc_format() const { return capture_proc_; }
  const PrepStreamFormat& far_proc_format_a() const { return far_proc_a_; }
  const PrepStreamFormat& far_proc_format_b() const { return far_proc_b_; }
  int32_t split_rate() const { return split_rate_; }
  bool far_a_seen() const { return far_a_seen_.load(); }
  bool far_b_seen() const { return far_b_seen_.load(); }
  size_t far_queue_size_a() const;
  size_t far_queue_size_b() const;
  bool modular_stage_ran() const { return modular_stage_ran_; }
  // The channel choice that reaches the band-split buffer for a frame of
  // `frame_channels` channels under the current setting.
  int32_t ChannelChoice(size_t frame_channels) const;
  // The capture processing rate of a capture rate: 44100 runs at 48000 and
  // 8000 at 16000.
  static int32_t CaptureProcessingRate(int32_t rate);

 private:
  struct FarEnd {
    PrepStreamFormat format;
    std::unique_ptr<VoiceAudioBuffer> buffer;
    std::unique_ptr<NBRAudioFrame> frame;
    std::unique_ptr<nimbra::AudioFrameQueue> queue;
  };

  void CreateAudioBuff();
  void update_state(const PrepStreamFormat& capture,
                    const PrepStreamFormat& far_a,
                    const PrepStreamFormat& far_b);
  void ApplyConfiguration();
  void CreateAecx();
  void AdjustLiveChannelModes(size_t channels);
  int32_t RunLiveChain();
  int32_t RunModularChain();
  void CreateFarEnd(FarEnd* far,
                    const PrepStreamFormat& proc,
                    bool mono_processing);
  int32_t RenderEntry(const NBRAudioFrame* frame, bool front);
  void PopFarEnd(FarEnd* far,
                 const PrepStreamFormat& proc,
                 bool seen,
                 bool* underrun,
                 int32_t* max_fill,
                 bool is_front);

  pthread_mutex_t render_lock_;
  pthread_mutex_t capture_lock_;

  AecConfig front_aec_;
  AecConfig aec_;
  AnsConfig ans_;
  AgcConfig agc_;
  VadConfig vad_;
  PeltraNsConfig peltra_;
  PathConfig path_;
  std::atomic<int32_t> scenario_{0};
  std::atomic<int32_t> mic_channel_{-1};
  std::atomic<bool> mic_combine_enable_{false};
  std::string device_kind_;
  int32_t stream_delay_ms_ = 0;
  bool stream_delay_set_ = false;

  std::unique_ptr<VAAecLiveImpl> front_live_;
  std::unique_ptr<VAAecLiveImpl> main_live_;
  std::unique_ptr<AudioProcessor> aecx_;
  bool aecx_enabled_ = false;
  std::unique_ptr<VASelectMicImpl> select_mic_;
  std::unique_ptr<RNNoiseSuppressionImpl> rnnoise_;
  std::unique_ptr<nimbra::GainControlImpl> gain_control_;
  std::unique_ptr<nimbra::GainControlVolumeProxy> analog_level_;
  std::unique_ptr<nimbra::AgcManagerDirect> agc_manager_;
  std::unique_ptr<VoiceActivityGate> spectrum_analyzer_;
  std::unique_ptr<VoiceDetectionImpl> voice_detection_;
  std::unique_ptr<CaptureDelayRing> delay_line_;

  PrepStreamFormat capture_;
  PrepStreamFormat capture_proc_;
  PrepStreamFormat far_proc_a_;
  PrepStreamFormat far_proc_b_;
  int32_t split_rate_ = 16000;
  FarEnd far_a_;
  FarEnd far_b_;
  std::unique_ptr<VoiceAudioBuffer> capture_buffer_;
  bool buffers_created_ = false;

  int32_t frames_since_report_ = 0;
  int32_t max_fill_a_ = 0;
  int32_t max_fill_b_ = 0;
  int32_t refused_front_ = 0;
  int32_t refused_render_ = 0;
  int32_t refused_capture_ = 0;
  bool aecx_reset_ = false;
  // Set by the render entries, read by the capture entry.
  std::atomic<bool> far_a_seen_{false};
  std::atomic<bool> far_b_seen_{false};
  bool underrun_a_ = true;
  bool underrun_b_ = true;
  bool modular_stage_ran_ = false;
  std::vector<int32_t> rnnoise_values_;

  // Capture input, after the front canceller, after AEC3X, after noise
  // suppression, after gain control, before and after combination.
  AudioLevelMeter input_meter_;
  AudioLevelMeter after_front_meter_;
  AudioLevelMeter after_aec_meter_;
  AudioLevelMeter after_ns_meter_;
  AudioLevelMeter after_agc_meter_;
  AudioLevelMeter mic_before_meter_;
  AudioLevelMeter mic_after_meter_;
  AudioRtfMeter front_rtf_;
  AudioRtfMeter aec_rtf_;
  AudioRtfMeter ns_rtf_;
  AudioRtfMeter agc_rtf_;

  VoicePreProcessStats stats_;
};

}  // namespace nbr

#endif  // VOICE_PREPROCESS_VOICE_PRE_PROCESSOR_H_
