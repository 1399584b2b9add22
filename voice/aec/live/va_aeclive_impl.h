/*
 * VAAecLiveImpl: the live echo canceller, a complete near-end chain for one
 * capture stream in 10 ms frames: VexoAEC echo cancellation (with its own
 * noise suppressor stage), an optional neural noise suppressor, an optional
 * speech leveler, channel handling for two-microphone capture (picking a
 * channel, the two-microphone combiner, or the canceller's own microphone
 * selection) and level and real-time-factor meters.
 *
 * The owner (the voice pre-processor) lends two recursive mutexes, a render
 * lock and a capture lock. ProcessRender runs on the render thread under
 * the render lock and only queues the far-end frame (mixed to mono) in the
 * FrameFifo, which has its own mutex; aec_live_process_capture runs on the
 * capture thread under the capture lock and takes one far-end frame per
 * capture frame. init_with_config, Release and the mode setter take the
 * render lock, then the capture lock, so they exclude both frame paths.
 *
 * Frames arrive as VoiceAudioBuffers at 16000 or 48000 Hz; the full-band
 * channels are rewritten in place. Every frame buffer is allocated in
 * init_with_config; a frame allocates only the neural suppressor's result.
 *
 * Failure: a configuration it cannot run makes init_with_config log one
 * line and return false; the object is then released (frame operations do
 * nothing) and its statistics carry the no-canceller values (delay -1,
 * figures -1.0, selected channel 0). A frame whose channel count or length
 * differs from the configuration is reported through FatalLog and passes
 * unchanged. Modes that address channel 1 act as mode 1 on a one-channel
 * buffer; a far-end frame longer than the processing frame is cut (logged
 * once).
 */
#ifndef VOICE_AEC_LIVE_VA_AECLIVE_IMPL_H_
#define VOICE_AEC_LIVE_VA_AECLIVE_IMPL_H_

#include <pthread.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "voice/aec/vexoaec/vexo_aec.h"
#include "voice/base/audio_level_meter.h"
#include "voice/base/audio_rtf_meter.h"

namespace nbr {

class FrameFifo;
class RNNoiseSuppressionImpl;
class VoiceAudioBuffer;
struct DualMicCombiner;
struct SpeechLeveler;

// Stored and copied with the configuration, never read.
struct AecLivePeltraConfig {
  bool enable = false;
  uint16_t wait_time = 60;
};

struct AecLiveConfig {
  int32_t sample_rate = 48000;  // 48000 or 16000
  int32_t channel_num = 2;      // channels of the capture buffers, > 0
  bool aec_enable = true;
  int32_t aec_channel_mode = 0;  // see VAAecLiveImpl::ChannelsForMode
  int32_t aec_level = 2;         // -1..4 used, >= -1
  int32_t aec_delay_mode = 2;    // 1, 2, 3: up to 400, 800, 1200 ms
  int32_t reserved = 0;          // carried, never read
  bool ans_enable = true;
  int32_t ans_level = 3;  // 0..3 used (0 turns the stage off), >= 0
  bool rnnoise_enable = false;
  bool agc_enable = true;
  // 0: leveler built but not run; 1: gate at -50 dBFS; else -40 dBFS.
  int32_t agc_mode = 1;
  int32_t agc_target_level_dbfs = -16;  // above 0 taken as 0
  int32_t agc_max_gain_db = 20;         // >= 0
  bool render_fifo_drain = true;
  int32_t render_fifo_depth = 12;  // frames
  // Only stored and copied: nothing reads them, nothing is downloaded.
  bool reserved_flag = false;
  std::string reserved_text;
  AecLivePeltraConfig peltra;
  std::string peltra_domain;
};

struct AecLiveStats {
  // Echo delay in ms; -1 without a canceller or with its delay estimation
  // off (0 before the first frame).
  int32_t delay_ms = 0;
  int32_t reserved = 0;
  int32_t selected_channel = 0;
  int32_t channel_mode = 0;
  float erle_db = -1.0f;
  float capture_to_render_db = -1.0f;
  AudioLevelMeter after_aec_level;
  AudioLevelMeter after_ns_level;
  AudioLevelMeter output_level;
  AudioLevelMeter mic0_level;          // mode 5 only
  AudioLevelMeter selected_mic_level;  // mode 5 only
  // Processing time of the canceller, the neural suppressor and the
  // leveler; replaced by new meters at every successful init_with_config.
  std::unique_ptr<AudioRtfMeter> aec_rtf;
  std::unique_ptr<AudioRtfMeter> ns_rtf;
  std::unique_ptr<AudioRtfMeter> agc_rtf;
};

class VAAecLiveImpl {
 public:
  // Both locks are borrowed recursive mutexes that outlive the object.
  VAAecLiveImpl(pthread_mutex_t* capture_lock, pthread_mutex_t* render_lock);
  VAAecLiveImpl(const VAAecLiveImpl&) = delete;
  VAAecLiveImpl& operator=(const VAAecLiveImpl&) = delete;
  virtual ~VAAecLiveImpl();

  // Releases the current chain and builds a new one from `config`; a
  // positive agc_target_level_dbfs is replaced by 0 in `config` too. false
  // (logged) when the configuration is refused or a part of the chain
  // cannot be built.
  bool init_with_config(AecLiveConfig& config);
  // Queues one far-end frame (all channels mixed to mono).
  void ProcessRender(VoiceAudioBuffer* buffer);
  // Processes one capture frame in place.
  void aec_live_process_capture(VoiceAudioBuffer* buffer);
  int32_t GetChannelMode() const;
  // Stores the mode and rebuilds the chain from the stored configuration.
  bool SetChannelMode(int32_t mode);
  // Rebuilds the chain from the stored configuration.
  bool Reconfigure();
  // The canceller's current microphone choice; 0 without a canceller.
  int32_t GetSelectedChannel();
  AecLiveStats* GetStats() { return &stats_; }
  // Destroys the chain; the object can be configured again.
  void Release();

  const AecLiveConfig& config() const { return config_; }
  bool initialised() const { return initialised_; }
  bool aec_created() const { return aec_created_; }
  bool agc_active() const { return agc_active_; }
  bool ns_active() const { return ns_active_; }
  int32_t aec_channels() const { return aec_channels_; }
  int32_t frame_length_internal() const { return frame_length_internal_; }
  // For tests and benchmarks.
  VexoAecState* canceller_for_testing() { return aec_.get(); }
  SpeechLeveler* leveler_for_testing() { return leveler_; }
  const int16_t* render_mono_for_testing() const { return render_mono_.get(); }

  // Canceller channels of a mode: 1, 1, 1, 2, 2, 1, 2 for modes 1..7,
  // `channel_num` for any other mode.
  static int32_t ChannelsForMode(int32_t mode, int32_t channel_num);

 private:
  void ReleaseLocked();
  void SetNoCancellerStats();
  // The mode the chain runs: modes touching channel 1 act as mode 1 on a
  // one-channel buffer.
  int32_t EffectiveMode() const;
  void FillNearInput(VoiceAudioBuffer* buffer, int32_t mode, int32_t n);
  void UpdateMeter(AudioLevelMeter* meter, VoiceAudioBuffer* buffer, int n);

  pthread_mutex_t* const capture_lock_;
  pthread_mutex_t* const render_lock_;
  AecLiveConfig config_;
  AecLiveStats stats_;
  bool initialised_ = false;
  bool aec_created_ = false;
  bool agc_active_ = false;
  bool ns_active_ = false;
  int32_t aec_channels_ = 1;
  int32_t frame_length_internal_ = 480;
  int32_t selected_channel_ = 0;
  int32_t mode_ = 0;  // the mode the current chain was built for
  bool render_cut_logged_ = false;

  DualMicCombiner* combiner_ = nullptr;
  std::unique_ptr<VexoAecState> aec_;
  SpeechLeveler* leveler_ = nullptr;
  std::unique_ptr<RNNoiseSuppressionImpl> rnnoise_;
  std::unique_ptr<FrameFifo> fifo_;
  std::unique_ptr<int16_t[]> render_mono_;
  std::unique_ptr<int16_t[]> near_in_;
  std::unique_ptr<int16_t[]> aec_out_;
  std::unique_ptr<int16_t[]> far_frame_;
};

}  // namespace nbr

#endif  // VOICE_AEC_LIVE_VA_AECLIVE_IMPL_H_
