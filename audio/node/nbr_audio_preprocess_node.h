/*
 * NBRAudioPreprocessNode ("audio_preprocess"): the capture pipeline's node
 * between the capture device node and the voice-effect node. Every 10 ms
 * capture frame runs through the raw capture filters, the voice
 * pre-processor (echo cancellation against the far-end frames that arrive
 * on the reference inputs, noise suppression, gain control, voice activity),
 * the vocal loudness normaliser, the pitch shifter, the capture gain and the
 * processed capture filters; it feeds the ear-monitor output, measures the
 * capture, and goes on through the input-mix output. The settings are
 * re-read from the pipeline context on every capture frame.
 *
 * NBRAudioPreprocessNodeBase holds the two filter lists (raw: position 1,
 * processed: position 2) and the ear-monitor switches.
 *
 * Threads: capture frames arrive on the capture delivery thread, far-end
 * frames on the render side's thread, both through on_push; the voice
 * pre-processor guards its two sides itself. Filter registration takes the
 * list's mutex. The ear-monitor switches are atomics written by the engine.
 */
#ifndef AUDIO_NODE_NBR_AUDIO_PREPROCESS_NODE_H_
#define AUDIO_NODE_NBR_AUDIO_PREPROCESS_NODE_H_

#include <stdint.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "audio/node/audio_frame_filter.h"
#include "audio/node/nbr_audio_node_context.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "voice/base/audio_level_meter.h"
#include "voice/base/audio_rtf_meter.h"
#include "voice/dsp/audio_spectrum_analyzer.h"
#include "voice/dsp/loudness_normalizer_processor.h"
#include "voice/dsp/vv_time_pitch_modifier.h"
#include "voice/preprocess/voice_pre_processor.h"
#include "voice/signal/nbr_audio_volume_controller.h"

namespace nbr {

class NBRAudioFrameMemory;

class NBRAudioPreprocessNodeBase : public NBRNode {
 public:
  explicit NBRAudioPreprocessNodeBase(NBRNodeFactory* factory)
      : NBRNode(factory) {}

  void add_raw_filter(AudioFrameFilter* filter) { raw_filters.Add(filter); }
  void remove_raw_filter(AudioFrameFilter* filter) {
    raw_filters.Remove(filter);
  }
  void add_processed_filter(AudioFrameFilter* filter) {
    processed_filters.Add(filter);
  }
  void remove_processed_filter(AudioFrameFilter* filter) {
    processed_filters.Remove(filter);
  }
  void set_ear_monitor_enabled(bool enabled) { ear_monitor_enabled = enabled; }
  void set_hf_ear_monitor_enabled(bool enabled) {
    hf_ear_monitor_enabled = enabled;
  }

 protected:
  std::atomic<bool> ear_monitor_enabled{false};
  std::atomic<bool> hf_ear_monitor_enabled{false};
  AudioFilterList processed_filters;
  AudioFilterList raw_filters;
};

// What the node measured of the last capture frame.
struct PreprocessNodeStats {
  int32_t capture_volume_percent = 100;
  int32_t rms_level = 0;
  double loudnorm_rtf = 0.0;
  double raw_filter_rtf = 0.0;
  double processed_filter_rtf = 0.0;
  bool loudnorm_enabled = false;
  float spectrum_value = 0.0f;
  // The analyser's whole smoothed spectrum (257 bands of a 512-point
  // transform), present while the spectrum indication is on.
  bool has_spectrum = false;
  std::array<float, 257> spectrum{};
  int32_t vad_indication = -1;
  bool has_prep_stats = false;
  VoicePreProcessStats prep;
};

class NBRAudioPreprocessNode : public NBRAudioPreprocessNodeBase {
 public:
  enum : uint32_t { kInputRoleKey = 2001, kOutputRoleKey = 2002 };
  enum : int32_t {
    kCaptureRole = 0,
    kReferenceRole = 1,
    kScreenReferenceRole = 2,
    kMusicReferenceRole = 3,
    kHookDeviceReferenceRole = 4,
    kEarMonitorRole = 0,
    kInputMixRole = 1,
  };
  static constexpr uint32_t kCaptureTimeKey = 1631797584;

  explicit NBRAudioPreprocessNode(NBRNodeFactory* factory = nullptr);
  ~NBRAudioPreprocessNode() override;

  NBRInputPort* create_input_port(const NBRPortParams& params) override;
  void remove_input_port(NBRInputPort* port) override;
  NBROutputPort* create_output_port(const NBRPortParams& params) override;
  void remove_output_port(NBROutputPort* port) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  // The capture delay (ms) the AEC and ANS settings add.
  static int32_t ProcessingDelayMs(const AecConfig& aec, const AnsConfig& ans);

  VoicePreProcessor* voice_preprocessor() { return voice_preprocessor_.get(); }
  // A copy taken under the node's lock: the pipeline thread writes the
  // figures after every frame, other threads read them.
  PreprocessNodeStats stats() const {
    std::lock_guard<std::mutex> lock(stats_mutex_);
    return stats_;
  }
  int32_t capture_volume_percent() const { return capture_volume_percent_; }

 private:
  void ApplyConfiguration(AudioPipelineContext* context);
  void PublishStatistics(AudioPipelineContext* context);

  NBRInputPort* capture_ = nullptr;
  NBRInputPort* reference_ = nullptr;
  NBRInputPort* screen_reference = nullptr;
  NBRInputPort* music_reference = nullptr;
  NBRInputPort* hook_device_reference = nullptr;
  NBROutputPort* ear_monitor_ = nullptr;
  NBROutputPort* input_mix = nullptr;
  int32_t capture_volume_percent_ = 100;
  std::unique_ptr<NBRAudioVolumeController> volume_controller_;
  std::unique_ptr<VoicePreProcessor> voice_preprocessor_;
  bool loudnorm_enabled_ = false;
  std::unique_ptr<LoudnessNormalizerProcessor> loudness_normalizer;
  AudioRtfMeter loudness_rtf_;
  AudioLevelMeter loudness_before_;
  AudioLevelMeter loudness_after_;
  double previous_energy = 0.0;
  double previous_duration = 0.0;
  int32_t rms_level_ = 0;
  bool screen_reference_active = false;
  std::shared_ptr<NBRAudioFrameMemory> ear_monitor_frame;
  std::shared_ptr<NBRAudioFrameMemory> processed_frame;
  std::unique_ptr<AudioSpectrumAnalyzer> spectrum_analyzer;
  VVTimePitchConfig time_pitch_config;
  std::unique_ptr<VVTimePitchModifier> time_pitch_modifier;
  bool first_config = true;
  bool last_headsetusb_ui_enable = false;
  bool router_changed_ = false;
  bool headsetusb_ui_enable_ = false;
  NbrSteadyClock clock_;
  mutable std::mutex stats_mutex_;
  PreprocessNodeStats stats_;
};

class NBRAudioPreprocessNodeFactory : public NBRNodeFactory {
 public:
  static constexpr const char* kTypeName = "audio_preprocess";
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // AUDIO_NODE_NBR_AUDIO_PREPROCESS_NODE_H_
