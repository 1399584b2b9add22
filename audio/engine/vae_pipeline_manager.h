/*
 * VexoAudioPipelineManager: the engine's pipelines. It builds and owns the
 * input (capture) pipeline, the output (playout) pipeline and, on first use,
 * the screen-audio pipeline, plus one encode pipeline per input stream and
 * one decode pipeline per output stream, keyed by stream id, and it is the
 * message manager of their nodes.
 *
 * Input pipeline: the capture device node ("audio_device_input") takes each
 * recorded block from the device module and pushes it into the pre-process
 * node ("audio_pre_process", capture role), which runs the capture filters
 * and the voice pre-processing and pushes the processed frame through the
 * voice-effect node ("audio_effect") into the input mix ("va_audio_input_mix").
 * The loopback device node feeds the pre-process node's hook-device
 * reference, the file node the input mix. The input mix has one output per
 * encode stream, linked to that stream's encoder node ("audio_encode"),
 * which encodes on its own thread and pushes into the input stream's node.
 *
 * Output pipeline: the playout device node ("audio_device_output") answers
 * each playout request by pulling the playback mix ("audio_playback_mix"),
 * which pulls the post-process node ("audio_post_process"); that mixes one
 * 10 ms frame of every decode stream: decoder node ("audio_decode") through
 * the spatial render node ("audio_spatial_render"). The playback mix hands
 * the pre-process node its echo and music references, the pre-process node
 * the playback mix its ear-monitor voice, the post-process node the input
 * mix the remote playout, the file node the playback mix its music.
 *
 * Threads: the engine calls the manager on its worker thread; the device
 * calls the device nodes on its audio threads. The pipeline mutex guards
 * the manager's maps of encode and decode pipelines; every node locks for
 * itself, so media never takes the manager's mutex.
 */
#ifndef AUDIO_ENGINE_VAE_PIPELINE_MANAGER_H_
#define AUDIO_ENGINE_VAE_PIPELINE_MANAGER_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "audio/node/nbr_audio_node_context.h"
#include "base/media/vae_audio_types.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace nbr {
class NBRAudioEncoderNode;
class NBRNetAudioDecoderNode;
class NBRAudioInputDeviceNode;
class NBRAudioLoopbackInputDeviceNode;
class NBRAudioOutputDeviceNode;
class NBRAudioPreprocessNode;
class NBRAudioPostprocessNode;
class VaeAudioInputMixNode;
class VaeAudioPlaybackMixerNode;
class VaeAudioReceiveObserverNode;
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

// What an input stream's encoder settings take from the engine's
// configuration and the stream's options besides the stream format.
struct VaeEncodeSettings {
  int32_t opus_complexity = 5;
  int32_t opus_enc_internal_sr = 48000;
  int32_t dtx_intervals = 20;
  bool enc_low_comp_dtx = true;
  int32_t encode_priority = 3;
  // Expected packet loss in percent: the configuration's, or the loss the
  // far end reports (option 10009) when that is higher.
  int32_t enc_loss_rate = 0;
  // In-band FEC, as negotiated for the stream (option 10008).
  bool use_fec = false;
  int32_t mdc_feature = 0;
  int32_t fec_offset = 1;
  int32_t opus_io_mode = 0;
  bool tarsi_enable = false;
  // The stream's codec flag (option 10007); the format's own flag counts
  // too.
  bool codec_flag = false;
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
  // A decode pipeline's link into the playout mix: sets the active flag of
  // the post-process input its output port is linked to; while inactive the
  // stream is neither pulled nor heard. Logs and does nothing without the
  // port or its link.
  void set_stream_active(bool active);
  bool stream_active() const { return stream_active_.load(); }
  // The port set_stream_active works through (a decode pipeline's spatial
  // render output).
  void set_output_port(nbr::NBROutputPort* port) { output_port_ = port; }
  nbr::NBROutputPort* output_port() const { return output_port_; }
  // A decode pipeline's frame observer node ("audio_frame_observer"); the
  // output stream's observer is installed on it (null removes it). Logs and
  // does nothing on a pipeline without that node.
  void set_frame_observer_node(nbr::VaeAudioReceiveObserverNode* node) {
    frame_observer_node_ = node;
  }
  void set_frame_observer(VexoAudioFrameObserver* observer);

 private:
  VaeAudioContext* const audio_context_;
  std::atomic<bool> stream_active_{true};
  nbr::NBROutputPort* output_port_ = nullptr;
  nbr::VaeAudioReceiveObserverNode* frame_observer_node_ = nullptr;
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

  // Without a device: the pipelines and states, no device attached.
  VexoAudioPipelineManager();
  // With the engine's context and the device module the device nodes attach
  // to while the input and output pipelines are not kNull (none: no media
  // from a device).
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
  int32_t set_encode_format(
      int32_t stream_id,
      const VaeAudioFormat& format,
      const VaeEncodeSettings& settings = VaeEncodeSettings());
  // Sources the input mix mixes into the stream: 1 processed microphone, 2
  // remote playout, 4 file, 8 screen.
  void set_input_stream_mix_flags(int32_t stream_id, int32_t flags);
  void set_input_stream_gain(int32_t stream_id, double gain, bool mute);
  // The route tag (publish event-session id, 0 none) the stream's encoded
  // frames carry; nothing for a stream without encode pipeline.
  void set_input_stream_route_tag(int32_t stream_id, uint16_t tag);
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

  // The fixed pipelines and their nodes (null when a factory made none).
  VaeAudioPipeline* input_pipeline() const { return input_.get(); }
  VaeAudioPipeline* output_pipeline() const { return output_.get(); }
  nbr::NBRAudioInputDeviceNode* device_input_node() const {
    return device_input_;
  }
  nbr::NBRAudioLoopbackInputDeviceNode* loopback_node() const {
    return loopback_;
  }
  nbr::NBRAudioPreprocessNode* preprocess_node() const { return pre_process_; }
  nbr::VaeAudioInputMixNode* input_mix_node() const { return input_mix_; }
  nbr::NBRAudioPostprocessNode* postprocess_node() const {
    return post_process_;
  }
  nbr::VaeAudioPlaybackMixerNode* playback_mix_node() const {
    return playback_mix_;
  }
  nbr::NBRAudioOutputDeviceNode* device_output_node() const {
    return device_output_;
  }

  // The transports the device module calls while the pipelines run: the
  // capture and playout device nodes.
  AudioInputTransport* capture_transport();
  AudioOutputTransport* render_transport();

  // Application filters of the pre-process (input) and post-process
  // (output) nodes: `list` 0 is a node's first list, 1 its second. Add
  // leaves a filter already present alone; remove drops every occurrence.
  // `filter` is an nbr::AudioFrameFilter.
  virtual void add_preprocess_filter(int32_t list, void* filter);
  virtual void remove_preprocess_filter(int32_t list, void* filter);
  virtual void add_postprocess_filter(int32_t list, void* filter);
  virtual void remove_postprocess_filter(int32_t list, void* filter);
  // The pre-process node's ear-monitor switches.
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
  // use and linked to both mixes; the external buffer push may come on any
  // thread once it exists).
  virtual int32_t set_screen_device_id(const char* id);
  virtual int32_t start_screen_capture(int32_t source_index);
  virtual int32_t stop_screen_capture();
  virtual int32_t push_external_screen_buffer(VaeAudioBuffer* buffer);
  virtual void restart_screen_capture_device();
  VaeAudioScreenInputPipeline* screen_input_pipeline();

 private:
  class MessageRelay;
  struct EncodeEntry {
    std::unique_ptr<VaeAudioPipeline> pipeline;
    nbr::NBRAudioEncoderNode* node = nullptr;
    int32_t mix_flags = 1;
  };
  struct DecodeEntry {
    std::unique_ptr<VaeAudioPipeline> pipeline;
    nbr::NBRNetAudioDecoderNode* node = nullptr;
  };

  // Builds the input and output pipelines and links them.
  void BuildFixedPipelines();
  // Makes a node of `kind` named `name` in `pipeline`, reporting to the
  // manager; null when the registry has no such kind.
  nbr::NBRNode* MakeNode(VaeAudioPipeline* pipeline,
                         const char* name,
                         const char* kind,
                         void* argument);
  // Links the screen pipeline's node to both mixes.
  void LinkScreenPipeline(VaeAudioScreenInputPipeline* pipeline);
  void DestroyEncodePipeline(EncodeEntry* entry, int32_t stream_id);

  VaeAudioContext* const context_;
  AudioDeviceModuleImpl* const device_;
  const MessageObserver observer_;
  nbr::NBRNodeFactoryRegistry registry_;
  nbr::NBRMessageManager messages_;
  std::unique_ptr<MessageRelay> relay_;
  std::atomic<int32_t> input_state_{kNull};
  std::atomic<int32_t> output_state_{kNull};
  std::map<int32_t, int32_t> encode_;
  std::map<int32_t, int32_t> decode_;
  std::map<int32_t, std::vector<VaeCodecCapabilityEntry>> capabilities_;
  std::unique_ptr<VaeAudioPipeline> input_;
  std::unique_ptr<VaeAudioPipeline> output_;
  nbr::NBRAudioInputDeviceNode* device_input_ = nullptr;
  nbr::NBRAudioLoopbackInputDeviceNode* loopback_ = nullptr;
  nbr::NBRAudioPreprocessNode* pre_process_ = nullptr;
  nbr::NBRNode* file_ = nullptr;
  nbr::NBRNode* effect_ = nullptr;
  nbr::VaeAudioInputMixNode* input_mix_ = nullptr;
  nbr::NBRAudioPostprocessNode* post_process_ = nullptr;
  nbr::VaeAudioPlaybackMixerNode* playback_mix_ = nullptr;
  nbr::NBRAudioOutputDeviceNode* device_output_ = nullptr;
  // Guards the maps of encode and decode pipelines for readers on other
  // threads; never held while media flows.
  mutable std::mutex pipelines_mutex_;
  std::map<int32_t, EncodeEntry> encode_pipelines_;
  std::map<int32_t, DecodeEntry> decode_pipelines_;
  std::shared_ptr<SharedAudioScratch> scratch_a_;
  std::shared_ptr<SharedAudioScratch> scratch_b_;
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
