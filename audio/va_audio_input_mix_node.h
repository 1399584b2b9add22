/*
 * VaeAudioInputMixNode ("va_audio_input_mix"): the last node of the capture
 * pipeline. For every send stream it owns one output port, and in every
 * mixing cycle it builds one raw-audio block per stream from up to four
 * sources, each switched on per stream by its mix mask: the processed
 * microphone (kind 1, pushed; every push starts a cycle), far-end audio
 * (kind 2, queued; starts a cycle while no capture runs), the aux streams'
 * publish audio (kind 4, pulled once per cycle) and screen audio (kind 8,
 * queued; starts a cycle while neither capture nor playout runs).
 *
 * `mutex_` serialises every operation; a cycle runs on the thread of the
 * push that started it.
 */
#ifndef AUDIO_VA_AUDIO_INPUT_MIX_NODE_H_
#define AUDIO_VA_AUDIO_INPUT_MIX_NODE_H_

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/node/audio_frame_combiner.h"
#include "audio/va_audio_aux_manager.h"
#include "audio/vae_mixing_context.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "voice/base/audio_level_meter.h"
#include "voice/effects/smart_mix_processor.h"
#include "voice/signal/multi_channel_resampler.h"

namespace vexo {
class VaeAudioContext;
class VexoAudioSampleImpl;
}  // namespace vexo

namespace nbr {

// A queue of audio-frame units with an overflow mode: 0 unbounded, 1 drop
// the oldest, any other value drop the newest.
class AudioFrameQueue {
 public:
  AudioFrameQueue(size_t capacity, int32_t mode)
      : capacity_(capacity), mode_(mode) {}
  void push(std::shared_ptr<NBRAudioFrameMemory> unit);
  std::shared_ptr<NBRAudioFrameMemory> pop();
  size_t size() const;
  size_t capacity() const { return capacity_; }

 private:
  mutable std::mutex mutex_;
  const size_t capacity_;
  const int32_t mode_;
  std::deque<std::shared_ptr<NBRAudioFrameMemory>> units_;
};

// What the node reads and writes in its pipeline's configuration.
class VaeInputMixContext {
 public:
  virtual ~VaeInputMixContext() = default;
  virtual bool recording_device_running() = 0;
  virtual bool fake_recording_device_running() = 0;
  virtual bool playout_device_running() = 0;
  // The input stream record's format; false without a record.
  virtual bool input_stream_format(int32_t stream_id,
                                   int32_t* sample_rate,
                                   int32_t* channels) = 0;
  // The stream's status record, null without one.
  virtual VaeInputMixStatus* stream_status(int32_t stream_id) = 0;
};

// The input mix node's reading of the audio engine's context record: the
// device states of its mixing part, the fake device of the capture side, the
// send streams' encode formats and the status records of the mixing part.
class VaeCompositeInputMixContext : public VaeInputMixContext {
 public:
  void attach(vexo::VaeAudioContext* context) { context_.store(context); }
  bool recording_device_running() override;
  bool fake_recording_device_running() override;
  bool playout_device_running() override;
  bool input_stream_format(int32_t stream_id,
                           int32_t* sample_rate,
                           int32_t* channels) override;
  VaeInputMixStatus* stream_status(int32_t stream_id) override;

 private:
  std::atomic<vexo::VaeAudioContext*> context_{nullptr};
};

enum VaeInputMixKind : int32_t {
  kInputMixMicrophone = 1,
  kInputMixFarEnd = 2,
  kInputMixFile = 4,
  kInputMixScreen = 8,
};

constexpr uint32_t kInputMixKindParam = 2004;
constexpr uint32_t kInputMixStreamIdParam = 0;
constexpr uint32_t kInputMixStreamNameParam = 2;
constexpr uint32_t kInputMixSideKey = NBRSideDataKey("PACa");

struct VaeMixOutputUnit {
  VaeMixOutputUnit();
  int32_t stream_id = 0;
  std::string name;
  bool stream_context = false;
  VaeInputMixStatus* stream_status = nullptr;
  NBROutputPort* port = nullptr;
  int32_t mix_mask = 7;
  NBRAudioBufferPool frame_pool{16};
  // Blocks mixed into an unpooled unit because the pool had none free.
  uint64_t pool_misses = 0;
  AudioFrameCombiner mixer{true};
  std::unique_ptr<SmartMixProcessor> smart_mixer;
  AudioLevelMeter level_meter;
  bool loudnorm_enabled = false;
  bool smartmix_enabled = false;
  vexo::VexoAudioSampleImpl* sample_observer = nullptr;
  int32_t last_sample_rate = -1;
  int32_t last_channels = -1;
};

class VaeAudioInputMixNode : public NBRNode {
 public:
  using ContextReader = std::function<VaeInputMixContext*(NBRPipeline*)>;

  explicit VaeAudioInputMixNode(NBRNodeFactory* owner_factory = nullptr);
  ~VaeAudioInputMixNode() override;

  NBRInputPort* create_input_port(const NBRPortParams& params) override;
  void remove_input_port(NBRInputPort* port) override;
  NBROutputPort* create_output_port(const NBRPortParams& params) override;
  void remove_output_port(NBROutputPort* port) override;
  void release_output_port_by_pipeline_id(uint32_t pipeline_id) override;
  // 0, 1000 (unsupported kind), 1001 (no output unit), 1002 (null port or
  // not a push input), 1003 (no audio, or no pool unit free).
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  void set_stream_mix_mask(int32_t stream_id, int32_t mask);
  void set_stream_smartmix(int32_t stream_id, bool enable);
  void set_stream_loudnorm(int32_t stream_id, bool enable);
  void set_sample_observer(vexo::VexoAudioSampleImpl* observer);
  // Replaces the node's reading of its configuration; without a reader the
  // node reads the context record its pipeline carries
  // (NodeCompositeContext).
  void set_context_reader(ContextReader reader);

  int32_t mix_sample_rate() const { return mix_sample_rate_; }
  int32_t mix_errors() const { return mix_errors_; }

 private:
  struct InputEntry {
    int32_t kind;
    NBRInputPort* port;
  };

  VaeInputMixContext* context();
  VaeMixOutputUnit* FindUnit(int32_t stream_id);
  void RunCycle(const NBRAudioFrame* microphone, const NBRBuffer* pushed);
  int32_t UnitMix(VaeMixOutputUnit* unit,
                  const std::vector<NBRAudioFrame*>& frames,
                  const std::vector<int32_t>& kinds,
                  uint32_t timestamp,
                  bool voice,
                  uint64_t side_value);
  // `frame` in the cycle's format: itself, or converted into `scratch`.
  NBRAudioFrame* InCycleFormat(NBRAudioFrame* frame,
                               NBRAudioFrame* scratch,
                               MultiChannelResampler* resampler);

  std::vector<std::unique_ptr<VaeMixOutputUnit>> units_;
  std::vector<InputEntry> pull_inputs_;
  std::vector<InputEntry> push_inputs_;
  std::recursive_mutex mutex_;
  int32_t mix_sample_rate_ = 16000;
  int32_t mix_channels_ = 1;
  NBRAudioBufferPool playback_pool_{16};
  NBRAudioBufferPool screen_pool_{16};
  AudioFrameQueue playback_queue_{8, 1};
  AudioFrameQueue screen_queue_{8, 1};
  MultiChannelResampler playback_resampler_;
  MultiChannelResampler main_resampler_;
  MultiChannelResampler screen_resampler_;
  NBRAudioFrame main_scratch_;
  NBRAudioFrame playback_scratch_;
  NBRAudioFrame screen_scratch_;
  int32_t mix_cycles_ = 0;
  int32_t mix_errors_ = 0;
  vexo::VexoAudioSampleImpl* sample_observer_ = nullptr;
  ContextReader context_reader_;
  VaeCompositeInputMixContext composite_context_;
  // Per-cycle lists, kept to avoid allocating.
  std::vector<NBRAudioFrame*> frames_;
  std::vector<int32_t> kinds_;
  // The file audio of a cycle, its request and the buffers of the earlier
  // cycles that the next pull refills.
  NBRBufferBatch file_buffers_;
  NBRAudioPullRequest file_request_;
  NBRBufferBatch recycled_file_buffers_;
};

class VaeAudioInputMixNodeFactory : public NBRNodeFactory {
 public:
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // AUDIO_VA_AUDIO_INPUT_MIX_NODE_H_
