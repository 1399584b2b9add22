/*
 * VexoAudioPipelineManager: the engine's pipelines. It keeps the states of
 * the shared input and output pipelines and one encode pipeline per input
 * stream and one decode pipeline per output stream, keyed by stream id.
 *
 * Media path: the manager attaches a capture transport and a render
 * transport to the device module. Each recorded block goes, while the input
 * pipeline plays, as a raw-audio buffer to every encode pipeline whose mix
 * flags take the microphone (bit 1): its "audio_encode" node
 * (NBRAudioEncoderNode) encodes it on its own thread in the format, gain and
 * mute of the pipeline's InputStreamEncodeConfig entry and pushes each
 * encoded frame into the input stream's node. Each playout request is
 * answered, while the output pipeline plays, by the mix of every decode
 * pipeline: its "audio_decode" node (NBRNetAudioDecoderNode) pulls encoded
 * frames from the output stream's node, decodes them and hands out 10 ms
 * frames in the device format with the stream's volume and mute applied.
 * The nodes are made by the factories of the manager's node factory
 * registry; their messages reach on_pipeline_message.
 *
 * The aux streams (files and application PCM mixed into the call) join both
 * paths through VaeAuxMixPath: their publish blocks are added to the
 * recorded block of every encode pipeline whose mix flags take files
 * (bit 4) and whose stream they name, their playout mix to the playout.
 *
 * The capture and processing nodes between the device and the encoders
 * (pre-processing, effects and screen sources) are not in this path yet:
 * the microphone reaches the encoders unprocessed.
 *
 * Threads: the engine calls the manager on its worker thread; the device
 * calls the transports on its audio threads. The flow mutex guards the
 * pipelines the transports read.
 */
#ifndef AUDIO_ENGINE_VAE_PIPELINE_MANAGER_H_
#define AUDIO_ENGINE_VAE_PIPELINE_MANAGER_H_

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "audio/engine/vae_aux_mix_path.h"
#include "audio/node/nbr_audio_node_context.h"
#include "base/media/vae_audio_types.h"
#include "media_engine/nbr_composite_node.h"
#include "media_engine/nbr_message.h"
#include "media_engine/nbr_message_manager.h"
#include "media_engine/nbr_node.h"
#include "media_engine/nbr_pipeline.h"

namespace nbr {
class NBRAudioEncoderNode;
class NBRNetAudioDecoderNode;
}  // namespace nbr

namespace vexo {

class AudioDeviceModuleImpl;
class VaeAudioContext;
class VexoAudioInputStreamImpl;
class VexoAudioOutputStreamImpl;

// One entry of a codec capability table of the encoder or decoder nodes.
struct VaeCodecCapabilityEntry {
  int32_t codec_id = 0;
  int32_t sample_rate = 0;
  int32_t channels = 0;
  int32_t bitrate = 0;
  int32_t first_parameter = 0;   // profile number
  int32_t second_parameter = 0;  // mode number
};

// Tables: 0 the encoder's first, 1 the encoder's second, 2 the decoder's.
enum VaeCapabilityTable : int32_t {
  kVaeEncoderTable = 0,
  kVaeEncoderTable2 = 1,
  kVaeDecoderTable = 2
};

enum VaeState : int32_t { kNull = 0, kReady = 1, kPlaying = 2, kPaused = 3 };

// "kNull", "kReady", "kPlaying", "kPaused", or "unknown".
const char* vae_state_name(int32_t state);

// A shared scratch buffer of the decode pipelines (16-bit samples).
struct SharedAudioScratch {
  SharedAudioScratch(int32_t rate, int32_t channel_count, int64_t count)
      : sample_rate(rate),
        channels(channel_count),
        sample_count(count),
        samples(new int16_t[count]()) {}
  int32_t sample_rate;
  int32_t channels;
  int64_t sample_count;
  std::unique_ptr<int16_t[]> samples;
  bool flag = false;
};

// The pipeline configuration of an input stream's encode pipeline.
struct AudioEncodePipelineConfig {
  int32_t stream_id = 0;
  int32_t pipeline_type = 1;
  std::string name;
};

// The pipeline configuration of an output stream's decode pipeline; the
// manager fills the two scratch references.
struct AudioDecodePipelineConfig {
  int32_t stream_id = 0;
  int32_t pipeline_type = 3;
  VexoAudioOutputStreamImpl* stream = nullptr;
  std::shared_ptr<SharedAudioScratch> scratch_a;
  std::shared_ptr<SharedAudioScratch> scratch_b;
};

// A pipeline of the audio engine: a composite node that carries the
// engine's pipeline context for its nodes.
class VaeAudioPipeline : public nbr::NBRPipeline,
                         public nbr::AudioPipelineContextSource {
 public:
  VaeAudioPipeline(VaeAudioContext* context,
                   const std::string& name,
                   int32_t pipeline_id,
                   int32_t pipeline_type,
                   nbr::NBRNodeFactoryRegistry* registry = nullptr,
                   nbr::NBRMessageManager* message_manager = nullptr);
  VaeAudioContext* audio_context() const { return audio_context_; }
  VaeAudioContext* audio_pipeline_context() const override {
    return audio_context_;
  }
  // A decode pipeline's link into the playout mix: while inactive its
  // stream is neither pulled nor heard.
  void set_stream_active(bool active);
  bool stream_active() const { return stream_active_.load(); }

 private:
  VaeAudioContext* const audio_context_;
  std::atomic<bool> stream_active_{true};
};

// The nodes reach the pipeline context of their pipeline with
// nbr::NodeCompositeContext (audio/node/nbr_audio_node_context.h).
using nbr::NodeCompositeContext;

class VaeAudioScreenInputPipeline;

class VexoAudioPipelineManager {
 public:
  // Takes a message the pipelines sent (owned); its result is the
  // forwarding's.
  using MessageObserver =
      std::function<int32_t(std::unique_ptr<nbr::NBRMessage> message)>;

  // Without a device: the states only (no media path).
  VexoAudioPipelineManager();
  // With the engine's context and the device module the transports attach
  // to (none: no media path).
  VexoAudioPipelineManager(VaeAudioContext* context,
                           AudioDeviceModuleImpl* device,
                           MessageObserver observer = MessageObserver());
  virtual ~VexoAudioPipelineManager();

  VexoAudioPipelineManager(const VexoAudioPipelineManager&) = delete;
  VexoAudioPipelineManager& operator=(const VexoAudioPipelineManager&) = delete;

  virtual void set_audio_input_state(int32_t state);
  virtual void set_audio_output_state(int32_t state);
  // Adds the encode (input stream) or decode (output stream) pipeline of a
  // stream id in kNull; a second add of an id is refused with -1.
  virtual int32_t add_audio_encode_stream(int32_t stream_id);
  virtual int32_t remove_audio_encode_stream(int32_t stream_id);
  virtual int32_t add_audio_decode_stream(int32_t stream_id);
  virtual int32_t remove_audio_decode_stream(int32_t stream_id);
  // The same with the stream the pipeline links to (its node port).
  int32_t add_audio_encode_stream(const AudioEncodePipelineConfig& config,
                                  VexoAudioInputStreamImpl* stream);
  int32_t add_audio_decode_stream(AudioDecodePipelineConfig* config,
                                  VexoAudioOutputStreamImpl* stream);
  // -1 when the stream has no pipeline.
  virtual int32_t set_input_stream_state(int32_t state, int32_t stream_id);
  virtual int32_t set_output_stream_state(int32_t state, int32_t stream_id);

  // The format an encode pipeline encodes to (set before it plays); -1
  // when the stream has no pipeline, -2 when no encoder takes the format.
  int32_t set_encode_format(int32_t stream_id, const VaeAudioFormat& format);
  // Sources mixed into the stream: 1 microphone, 2 playback, 4 file, 8
  // screen.
  void set_input_stream_mix_flags(int32_t stream_id, int32_t flags);
  void set_input_stream_gain(int32_t stream_id, double gain, bool mute);
  void set_output_stream_gain(int32_t stream_id, double gain, bool mute);
  void enable_input_stream_smartmix(int32_t stream_id, bool enable);
  void enable_input_stream_loudnorm(int32_t stream_id, bool enable);
  // Messages of the pipelines' nodes: types 2000-2003, 2006, 2106, 2109,
  // 2200 and 2300 go to the observer as a copy; others answer 0.
  int32_t on_pipeline_message(const nbr::NBRMessage& message);
  // Re-arms the encoder's first-frame report of the stream.
  void reset_encode_first_events(int32_t stream_id);
  int32_t input_stream_mix_flags(int32_t stream_id) const;

  // The capability table of the "audio_encode" (tables 0 and 1) or
  // "audio_decode" (table 2) node kind; the codec library's lists unless
  // replaced.
  virtual std::vector<VaeCodecCapabilityEntry> codec_capabilities(
      int32_t table) const;
  void set_codec_capabilities(int32_t table,
                              std::vector<VaeCodecCapabilityEntry> entries);

  int32_t audio_input_state() const { return input_state_; }
  int32_t audio_output_state() const { return output_state_; }
  const std::map<int32_t, int32_t>& encode_streams() const { return encode_; }
  const std::map<int32_t, int32_t>& decode_streams() const { return decode_; }
  // The pipeline of a stream id, or null.
  VaeAudioPipeline* encode_pipeline(int32_t stream_id) const;
  VaeAudioPipeline* decode_pipeline(int32_t stream_id) const;
  bool has_media_path() const { return device_ != nullptr; }
  // The node factories the pipelines create their nodes from.
  nbr::NBRNodeFactoryRegistry* node_factory_registry() { return &registry_; }

  // The transports the device module calls (attached at construction).
  AudioInputTransport* capture_transport();
  AudioOutputTransport* render_transport();

  // Application filters of the pre-process (input) and post-process
  // (output) nodes: `list` 0 is a node's first list, 1 its second. Add
  // leaves a filter already present alone; remove drops every occurrence.
  // Without the node they log "not available" and change nothing.
  virtual void add_preprocess_filter(int32_t list, void* filter);
  virtual void remove_preprocess_filter(int32_t list, void* filter);
  virtual void add_postprocess_filter(int32_t list, void* filter);
  virtual void remove_postprocess_filter(int32_t list, void* filter);
  // The pre-process node's ear-monitor switches ("not available" without
  // the node).
  virtual void set_ear_monitor_enabled(bool enable);
  virtual void set_hf_ear_monitor_enabled(bool enable);
  // Audio of one loopback source into the loopback device node, and its
  // removal: the node's result, 1 when the node is absent. Called on the
  // caller's thread.
  virtual int32_t push_loopback_audio(int32_t source_id,
                                      const VaeAudioFrame& frame,
                                      int64_t timestamp);
  virtual int32_t remove_loopback_source(int32_t source_id);

  // Screen-audio capture through the screen input pipeline (made on first
  // use; the external buffer push may come on any thread once it exists).
  virtual int32_t set_screen_device_id(const char* id);
  virtual int32_t start_screen_capture(int32_t source_index);
  virtual int32_t stop_screen_capture();
  virtual int32_t push_external_screen_buffer(VaeAudioBuffer* buffer);
  virtual void restart_screen_capture_device();
  VaeAudioScreenInputPipeline* screen_input_pipeline();

 private:
  class CaptureTransport;
  class RenderTransport;
  class MessageRelay;
  class DecodedFrameRelay;
  // Declared after the pipeline: the manager's own ports go first.
  struct EncodeEntry {
    std::unique_ptr<VaeAudioPipeline> pipeline;
    nbr::NBRAudioEncoderNode* node = nullptr;
    int32_t mix_flags = 1;
    // The input stream's name, which aux streams list to be mixed into it.
    std::string name;
    // The manager's port that pushes recorded blocks into the encoder.
    std::unique_ptr<nbr::NBROutputPort> feed;
  };
  struct DecodeEntry {
    std::unique_ptr<VaeAudioPipeline> pipeline;
    nbr::NBRNetAudioDecoderNode* node = nullptr;
    std::unique_ptr<DecodedFrameRelay> relay;
    // The manager's port that pulls 10 ms frames from the decoder.
    std::unique_ptr<nbr::NBRInputPort> tap;
    std::shared_ptr<nbr::NBRMemory> frame;
    // Pulled samples not yet played (device format).
    std::deque<int16_t> ready;
  };

  void on_recorded(const int16_t* samples,
                   size_t samples_per_channel,
                   size_t channels,
                   uint32_t sample_rate);
  size_t on_playout(int16_t* out,
                    size_t samples_per_channel,
                    size_t channels,
                    uint32_t sample_rate);

  VaeAudioContext* const context_;
  AudioDeviceModuleImpl* const device_;
  const MessageObserver observer_;
  nbr::NBRNodeFactoryRegistry registry_;
  nbr::NBRMessageManager messages_;
  std::unique_ptr<MessageRelay> relay_;
  std::unique_ptr<CaptureTransport> capture_;
  std::unique_ptr<RenderTransport> render_;
  std::atomic<int32_t> input_state_{kNull};
  std::atomic<int32_t> output_state_{kNull};
  std::map<int32_t, int32_t> encode_;
  std::map<int32_t, int32_t> decode_;
  std::map<int32_t, std::vector<VaeCodecCapabilityEntry>> capabilities_;
  // Guards the pipelines below and their nodes' settings against the
  // device threads.
  mutable std::mutex flow_mutex_;
  std::map<int32_t, EncodeEntry> encode_pipelines_;
  std::map<int32_t, DecodeEntry> decode_pipelines_;
  std::shared_ptr<SharedAudioScratch> scratch_a_;
  std::shared_ptr<SharedAudioScratch> scratch_b_;
  std::vector<int32_t> mix_;
  // A recorded block with the aux streams' publish audio added.
  std::vector<int32_t> send_mix_;
  std::vector<int16_t> send_block_;
  VaeAuxMixPath aux_mix_;
  // Made on the worker thread by the first screen call; published for the
  // pushes of other threads. Deleted through a function of the file that
  // knows the type.
  static void destroy_screen_pipeline(VaeAudioScreenInputPipeline* pipeline);
  std::unique_ptr<VaeAudioScreenInputPipeline,
                  void (*)(VaeAudioScreenInputPipeline*)>
      screen_pipeline_{nullptr, &destroy_screen_pipeline};
  std::atomic<VaeAudioScreenInputPipeline*> screen_pipeline_ptr_{nullptr};
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_PIPELINE_MANAGER_H_
