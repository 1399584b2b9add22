/*
 * VaeAudioPlaybackMixerNode ("audio_playback_mix"): between the playback
 * pipeline's post-process node and the output device. Every device pull
 * assembles what is played from the far-end voices (pulled), the aux
 * streams' playout mix (pulled), screen-share audio and the ear-monitor
 * voice (both pushed into queues), and hands the pre-processing node the
 * echo references that match it: the voice part and, with reference mode 1,
 * a front reference of the music part. File music is ducked under far-end
 * speech.
 *
 * `mutex_` serialises pulls, state changes and the pushes' use of the
 * queues (a push may replace the ear-monitor queue); the pools and queues
 * have their own mutexes.
 */
#ifndef AUDIO_VA_AUDIO_PLAYBACK_MIXER_NODE_H_
#define AUDIO_VA_AUDIO_PLAYBACK_MIXER_NODE_H_

#include <stdint.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/node/audio_frame_combiner.h"
#include "audio/va_audio_aux_manager.h"
#include "audio/va_audio_input_mix_node.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "voice/base/audio_level_meter.h"
#include "voice/base/audio_rtf_meter.h"
#include "voice/dsp/ducking_processor.h"
#include "voice/dsp/loudness_normalizer_processor.h"
#include "voice/signal/multi_channel_resampler.h"
#include "voice/signal/nbr_audio_volume_controller.h"

namespace nbr {

constexpr uint32_t kPlaybackMixInputKindParam = 2005;
constexpr uint32_t kPlaybackMixOutputKindParam = 2006;

// The values the node reads from its pipeline's configuration.
struct VaePlaybackMixConfig {
  bool headset_on = false;
  bool ear_monitor_route = false;
  std::optional<int32_t> reference_mode;
  int32_t playout_sample_rate = 48000;
  int32_t playout_channels = 2;
  int32_t headset_monitor_gain = 100;
  // The headset-monitor switch (first flag) and the eight vocal values.
  VaeLoudnormSettings monitor_loudnorm;
  int32_t ear_monitor_queue_size = 2;
  std::optional<bool> music_ducking;
  // Speech threshold dBFS, gain dB, hold, attack and release time (s).
  std::array<std::optional<float>, 5> aux_ducking;
};

class VaePlaybackMixContext {
 public:
  virtual ~VaePlaybackMixContext() = default;
  virtual VaePlaybackMixConfig config() = 0;
  virtual VaePlaybackStats* playback_stats() = 0;
};

// The playback mixer's reading of the audio engine's context record: the
// routing switches and statistics of its mixing part and the playout side's
// format, headset-monitor gain and loudness, queue size and ducking.
class VaeCompositePlaybackMixContext : public VaePlaybackMixContext {
 public:
  void attach(vexo::VaeAudioContext* context) { context_.store(context); }
  VaePlaybackMixConfig config() override;
  VaePlaybackStats* playback_stats() override;

 private:
  std::atomic<vexo::VaeAudioContext*> context_{nullptr};
};

class VaeAudioPlaybackMixerNode : public NBRNode {
 public:
  using ContextReader = std::function<VaePlaybackMixContext*(NBRPipeline*)>;

  explicit VaeAudioPlaybackMixerNode(NBRNodeFactory* owner_factory = nullptr);
  ~VaeAudioPlaybackMixerNode() override;

  NBRInputPort* create_input_port(const NBRPortParams& params) override;
  void remove_input_port(NBRInputPort* port) override;
  NBROutputPort* create_output_port(const NBRPortParams& params) override;
  void remove_output_port(NBROutputPort* port) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;

  // Replaces the node's reading of its configuration; without a reader the
  // node reads the context record its pipeline carries
  // (NodeCompositeContext).
  void set_context_reader(ContextReader reader);
  // Pushes that found the ear-monitor queue full, over all instances.
  static int64_t ear_monitor_overflows();
  size_t ear_monitor_queue_capacity();

 private:
  VaePlaybackMixContext* context();
  void UpdateParameters(const VaePlaybackMixConfig& config);
  // Mixes the present frames; sets the render, reference and front
  // reference units (each may stay null).
  void PlaybackMix(const VaePlaybackMixConfig& config,
                   NBRAudioFrame* far_end,
                   NBRAudioFrame* file,
                   NBRAudioFrame* screen,
                   NBRAudioFrame* ear,
                   std::shared_ptr<NBRAudioFrameMemory>* render,
                   std::shared_ptr<NBRAudioFrameMemory>* refer,
                   std::shared_ptr<NBRAudioFrameMemory>* front_refer);
  NBRAudioFrame* Reduce(const std::vector<NBRAudioFrame*>& list,
                        AudioFrameCombiner* mixer,
                        NBRAudioFrame* target,
                        std::vector<float>* gains);
  static void CopyScaled(const NBRAudioFrame& source,
                         const std::vector<float>& gains,
                         NBRAudioFrame* target);

  NBROutputPort* render_output_ = nullptr;
  NBROutputPort* refer_output_ = nullptr;
  NBROutputPort* front_refer_output_ = nullptr;
  NBROutputPort* screen_refer_output_ = nullptr;
  NBRInputPort* pull_input_ = nullptr;
  NBRInputPort* push_input_ = nullptr;
  NBRInputPort* pull_file_input_ = nullptr;
  NBRInputPort* push_screen_input_ = nullptr;
  std::unique_ptr<AudioFrameQueue> ear_monitor_queue;
  NBRAudioBufferPool ear_monitor_pool_{8};
  MultiChannelResampler ear_monitor_resampler_;
  std::unique_ptr<AudioFrameQueue> screen_queue_;
  NBRAudioBufferPool screen_pool_{10};
  MultiChannelResampler screen_resampler_;
  NBRAudioFrame screen_scratch_;
  NBRAudioFrame ear_monitor_scratch_;
  AudioFrameCombiner render_mixer_{true};
  NBRAudioFrame render_mix_;
  AudioFrameCombiner music_mixer_{true};
  NBRAudioFrame music_mix_;
  AudioFrameCombiner output_mixer_{true};
  NBRAudioFrame output_mix_;
  bool music_ducking_enabled_ = false;
  std::unique_ptr<DuckingProcessor> aux_ducker_;
  AudioLevelMeter aux_input_meter_;
  AudioLevelMeter aux_output_meter_;
  AudioLevelMeter speech_input_meter_;
  AudioLevelMeter speech_output_meter_;
  AudioLevelMeter file_level_meter_;
  std::unique_ptr<AudioRtfMeter> ducking_rtf_meter_;
  bool ducked_ = false;
  std::shared_ptr<NBRAudioFrameMemory> refer_unit_;
  std::shared_ptr<NBRAudioFrameMemory> render_unit_;
  std::shared_ptr<NBRAudioFrameMemory> front_refer_unit_;
  std::unique_ptr<NBRAudioVolumeController> ear_monitor_volume_;
  bool ear_monitor_loudnorm_enabled_ = false;
  std::unique_ptr<LoudnessNormalizerProcessor> ear_monitor_loudnorm_;
  std::recursive_mutex mutex_;
  ContextReader context_reader_;
  VaeCompositePlaybackMixContext composite_context_;
  std::vector<NBRAudioFrame*> voice_list_;
  std::vector<NBRAudioFrame*> music_list_;
  std::vector<NBRAudioFrame*> output_list_;
  std::vector<float> gains_;
};

// Makes playback mixer nodes; the playback pipeline names its node
// "audio_playback_mix".
class VaeAudioPlaybackMixerNodeFactory : public NBRNodeFactory {
 public:
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // AUDIO_VA_AUDIO_PLAYBACK_MIXER_NODE_H_
