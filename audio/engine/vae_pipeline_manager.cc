#include "audio/engine/vae_pipeline_manager.h"

#include <string.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/device/audio_device_impl.h"
#include "audio/engine/vae_audio_context.h"
#include "audio/engine/vae_audio_screen_input_pipeline.h"
#include "audio/engine/vae_input_stream_impl.h"
#include "audio/engine/vae_output_stream_impl.h"
#include "audio/node/nbr_audio_decoder_node.h"
#include "audio/node/nbr_audio_device_node.h"
#include "audio/node/nbr_audio_encoder_node.h"
#include "audio/node/nbr_audio_file_node.h"
#include "audio/node/nbr_audio_node_factories.h"
#include "audio/node/nbr_audio_postprocess_node.h"
#include "audio/node/nbr_audio_preprocess_node.h"
#include "audio/node/nbr_audio_screen_input_node.h"
#include "audio/node/nbr_audio_spatial_node.h"
#include "audio/va_audio_aux_manager.h"
#include "audio/va_audio_input_mix_node.h"
#include "audio/va_audio_playback_mixer_node.h"
#include "audio/vae_audio_receive_observer_node.h"
#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"

namespace vexo {

const char* vae_state_name(int32_t state) {
  switch (state) {
    case kNull:
      return "kNull";
    case kReady:
      return "kReady";
    case kPlaying:
      return "kPlaying";
    case kPaused:
      return "kPaused";
    default:
      return "unknown";
  }
}

namespace vae_pipeline_internal {

// The pipeline reads the description during its construction only.
const nbr::NBRPipelineDescription* DescriptionOf(
    const nbr::NBRPipelineDescription& description) {
  return &description;
}

}  // namespace vae_pipeline_internal

VaeAudioPipeline::VaeAudioPipeline(VaeAudioContext* context,
                                   const std::string& name,
                                   int32_t pipeline_id,
                                   int32_t pipeline_type,
                                   nbr::NBRNodeFactoryRegistry* registry,
                                   nbr::NBRMessageManager* message_manager)
    : nbr::NBRPipeline(
          registry,
          nullptr,
          name,
          message_manager,
          vae_pipeline_internal::DescriptionOf(
              nbr::NBRPipelineDescription{pipeline_id, pipeline_type})),
      audio_context_(context) {}

void VaeAudioPipeline::set_stream_active(bool active) {
  if (!output_port_) {
    RTC_LOG(LS_WARNING) << "set_stream_active output_port_ is null, need "
                           "request_output_port!";
    return;
  }
  nbr::NBRInputPort* linked = output_port_->peer_port();
  if (!linked) {
    RTC_LOG(LS_WARNING) << "set_stream_active linked_input_port is null, need "
                           "link with input pipeline!";
    return;
  }
  linked->set_active(active);
  stream_active_ = active;
  RTC_LOG(LS_INFO) << "set_stream_active set linked_input_port active success!";
}

void VaeAudioPipeline::set_frame_observer(VexoAudioFrameObserver* observer) {
  if (!frame_observer_node_) {
    RTC_LOG(LS_WARNING) << "set_frame_observer: pipeline " << name()
                        << " has no frame observer node";
    return;
  }
  frame_observer_node_->set_frame_observer(observer);
}

namespace vae_pipeline_internal {

// The encoder settings of a stream format; false when no encoder takes it.
bool EncoderConfigOf(const VaeAudioFormat& format,
                     const VaeEncodeSettings& settings,
                     nbr::AudioEncoderConfig* config) {
  config->enc_codec_type = format.codec_type;
  // Several channels are music to the codec (its application), one voice.
  config->mode = format.channel_num != 1 ? 1 : 0;
  config->enc_sample_rate = format.sample_rate;
  config->enc_internal_sr = settings.opus_enc_internal_sr;
  // The packets' timestamps count at the stream's own rate.
  config->rtp_clock_rate = format.sample_rate;
  config->enc_channel_num = format.channel_num;
  config->frame_ms =
      format.frame_duration_ms > 0 ? format.frame_duration_ms : 20;
  config->frame_samples = format.sample_rate / 1000 * config->frame_ms;
  config->alloc_bitrate_bps = format.alloc_bitrate_bps;
  if (format.bitrate_bps > 0)
    config->enc_bitrate = format.bitrate_bps;
  // The stream's FEC switch (option 10008) turns in-band FEC on, and on
  // again when the bitrate adaptation returns to the full rate.
  config->enc_use_fec = settings.use_fec;
  config->fec_at_full_rate = settings.use_fec;
  config->enc_use_dtx = format.dtx || settings.codec_flag;
  config->dtx_intervals = settings.dtx_intervals;
  config->dtx_interval_enable = settings.enc_low_comp_dtx;
  config->enc_complexy = settings.opus_complexity;
  config->enc_loss_rate = settings.enc_loss_rate;
  config->encode_thread_priority = settings.encode_priority;
  config->enc_mdc_feature = settings.mdc_feature;
  config->enc_fec_offset = settings.fec_offset;
  config->enc_opus_io_mode = settings.opus_io_mode;
  config->use_tarsi = settings.tarsi_enable;
  return nbr::IsValidEncoderConfig(*config);
}

bool SameEncoderFormat(const nbr::AudioEncoderConfig& a,
                       const nbr::AudioEncoderConfig& b) {
  return a.enc_codec_type == b.enc_codec_type && a.mode == b.mode &&
         a.enc_sample_rate == b.enc_sample_rate &&
         a.enc_internal_sr == b.enc_internal_sr &&
         a.rtp_clock_rate == b.rtp_clock_rate &&
         a.enc_channel_num == b.enc_channel_num && a.frame_ms == b.frame_ms &&
         a.alloc_bitrate_bps == b.alloc_bitrate_bps &&
         a.enc_bitrate == b.enc_bitrate && a.enc_use_fec == b.enc_use_fec &&
         a.fec_at_full_rate == b.fec_at_full_rate &&
         a.enc_use_dtx == b.enc_use_dtx && a.dtx_intervals == b.dtx_intervals &&
         a.dtx_interval_enable == b.dtx_interval_enable &&
         a.enc_complexy == b.enc_complexy &&
         a.enc_loss_rate == b.enc_loss_rate &&
         a.encode_thread_priority == b.encode_thread_priority &&
         a.enc_mdc_feature == b.enc_mdc_feature &&
         a.enc_fec_offset == b.enc_fec_offset &&
         a.enc_opus_io_mode == b.enc_opus_io_mode && a.use_tarsi == b.use_tarsi;
}

}  // namespace vae_pipeline_internal

// Hands the pipelines' node messages to on_pipeline_message.
class VexoAudioPipelineManager::MessageRelay : public nbr::NBRMessageHandler {
 public:
  explicit MessageRelay(VexoAudioPipelineManager* manager)
      : manager_(manager) {}
  int32_t on_message(const nbr::NBRMessage& message) override {
    return manager_->on_pipeline_message(message);
  }

 private:
  VexoAudioPipelineManager* const manager_;
};

namespace vae_pipeline_internal {

std::vector<VaeCodecCapabilityEntry> EncoderTable(
    const std::vector<nbr::AudioEncoderFormat>& formats,
    bool with_parameters) {
  std::vector<VaeCodecCapabilityEntry> table;
  for (const nbr::AudioEncoderFormat& f : formats) {
    VaeCodecCapabilityEntry entry;
    entry.codec_id = f.type;
    entry.sample_rate = f.sample_rate;
    entry.channels = f.channels;
    entry.bitrate = f.bitrate;
    if (with_parameters) {
      entry.first_parameter = f.aac_object_type;
      entry.second_parameter = f.aac_format_code;
    }
    table.push_back(entry);
  }
  return table;
}

std::vector<VaeCodecCapabilityEntry> DecoderTable(
    const std::vector<nbr::AudioEncoderFormat>& formats) {
  std::vector<VaeCodecCapabilityEntry> table;
  for (const nbr::AudioEncoderFormat& f : formats) {
    VaeCodecCapabilityEntry entry;
    entry.codec_id = f.type;
    entry.sample_rate = f.sample_rate;
    entry.channels = f.channels;
    entry.bitrate = f.bitrate;
    table.push_back(entry);
  }
  return table;
}

}  // namespace vae_pipeline_internal

namespace vae_pipeline_internal {

nbr::NBRPortParams Params(uint32_t key, int32_t value) {
  nbr::NBRPortParams params;
  params[key] = nbr::NbrMessageValue::FromInt32(value);
  return params;
}

nbr::NBRPortParams PipelineIdParams(int32_t id) {
  nbr::NBRPortParams params;
  params[0] = nbr::NbrMessageValue::FromUint32(static_cast<uint32_t>(id));
  return params;
}

// Requests an output port of `from` and an input port of `to` and links
// them with `mode` on both; false when either node refuses its port.
bool Connect(nbr::NBRNode* from,
             const nbr::NBRPortParams& out_params,
             nbr::NBRNode* to,
             const nbr::NBRPortParams& in_params,
             int32_t mode) {
  if (!from || !to)
    return false;
  nbr::NBROutputPort* out = from->create_output_port(out_params);
  nbr::NBRInputPort* in = to->create_input_port(in_params);
  if (!out || !in) {
    RTC_LOG(LS_ERROR) << "link " << from->name() << " -> " << to->name()
                      << " refused";
    return false;
  }
  out->set_link_kind(mode);
  in->set_link_kind(mode);
  nbr::NBRPort::link(out, in);
  return true;
}

constexpr int32_t kInputPipelineType = 0;
constexpr int32_t kOutputPipelineType = 2;

}  // namespace vae_pipeline_internal

VexoAudioPipelineManager::VexoAudioPipelineManager()
    : VexoAudioPipelineManager(nullptr, nullptr) {}

VexoAudioPipelineManager::VexoAudioPipelineManager(
    VaeAudioContext* context,
    AudioDeviceModuleImpl* device,
    MessageObserver observer)
    : context_(context),
      device_(device),
      observer_(std::move(observer)),
      relay_(std::make_unique<MessageRelay>(this)) {
  nbr::RegisterAudioNodeFactories(&registry_);
  // The capability tables come from the factories of the two node kinds.
  if (dynamic_cast<nbr::NBRAudioEncoderNodeFactory*>(
          registry_.find(nbr::NBRAudioEncoderNodeFactory::kTypeName))) {
    capabilities_[kVaeEncoderTable] = vae_pipeline_internal::EncoderTable(
        nbr::NBRAudioEncoderNodeFactory::SupportedEncoderFormats(), false);
    capabilities_[kVaeEncoderTable2] = vae_pipeline_internal::EncoderTable(
        nbr::NBRAudioEncoderNodeFactory::SupportedEncoderFormatsShort(), true);
  }
  if (dynamic_cast<nbr::NBRAudioDecoderNodeFactory*>(
          registry_.find(nbr::NBRAudioDecoderNodeFactory::kTypeName))) {
    capabilities_[kVaeDecoderTable] = vae_pipeline_internal::DecoderTable(
        nbr::NBRAudioDecoderNodeFactory::SupportedDecoderFormats());
  }
  BuildFixedPipelines();
  for (int32_t type : {2003, 2000, 2001, 2002, 2200, 2106, 2300, 2006, 2109}) {
    const int32_t result =
        messages_.subscribe(relay_.get(), nbr::NBRMessageFilter(type));
    if (result != 0) {
      RTC_LOG(LS_ERROR) << "handler(vexo_audio_pipeline_manager) "
                           "message_filter subscribe error, msg_type:"
                        << type << ", ret:" << result;
    }
  }
}

nbr::NBRNode* VexoAudioPipelineManager::MakeNode(VaeAudioPipeline* pipeline,
                                                 const char* name,
                                                 const char* kind,
                                                 void* argument) {
  nbr::NBRNodeFactory* factory = registry_.find(kind);
  std::unique_ptr<nbr::NBRNode> node =
      factory ? factory->create(argument) : nullptr;
  if (!node) {
    RTC_LOG(LS_ERROR) << "cannot create node " << name << " of kind " << kind;
    return nullptr;
  }
  node->set_name(name);
  nbr::NBRNode* raw = node.get();
  pipeline->add_node(std::move(node));
  // Only the manager's own nodes report to it: the streams joined to a
  // pipeline outlive the manager.
  raw->set_message_manager(&messages_);
  return raw;
}

void VexoAudioPipelineManager::BuildFixedPipelines() {
  using vae_pipeline_internal::Connect;
  using vae_pipeline_internal::Params;
  nbr::AudioDeviceNodeParams device_params;
  device_params.device = device_;
  input_ = std::make_unique<VaeAudioPipeline>(
      context_, "audio_input_pipeline", 0,
      vae_pipeline_internal::kInputPipelineType, &registry_);
  device_input_ = dynamic_cast<nbr::NBRAudioInputDeviceNode*>(
      MakeNode(input_.get(), "audio_device_input",
               nbr::NBRAudioInputDeviceNodeFactory::kTypeName, &device_params));
  loopback_ = dynamic_cast<nbr::NBRAudioLoopbackInputDeviceNode*>(MakeNode(
      input_.get(), "audio_loopback_device_input",
      nbr::NBRAudioLoopbackInputDeviceNodeFactory::kTypeName, &device_params));
  pre_process_ = dynamic_cast<nbr::NBRAudioPreprocessNode*>(
      MakeNode(input_.get(), "audio_pre_process",
               nbr::NBRAudioPreprocessNodeFactory::kTypeName, nullptr));
  file_ = MakeNode(input_.get(), "audio_file",
                   nbr::NBRAudioFileNodeFactory::kTypeName, nullptr);
  effect_ = MakeNode(input_.get(), "audio_effect", "audio_effect", nullptr);
  input_mix_ = dynamic_cast<nbr::VaeAudioInputMixNode*>(MakeNode(
      input_.get(), "va_audio_input_mix", "va_audio_input_mix", nullptr));

  output_ = std::make_unique<VaeAudioPipeline>(
      context_, "audio_output_pipeline", 0,
      vae_pipeline_internal::kOutputPipelineType, &registry_);
  post_process_ = dynamic_cast<nbr::NBRAudioPostprocessNode*>(
      MakeNode(output_.get(), "audio_post_process",
               nbr::NBRAudioPostprocessNodeFactory::kTypeName, nullptr));
  playback_mix_ = dynamic_cast<nbr::VaeAudioPlaybackMixerNode*>(MakeNode(
      output_.get(), "audio_playback_mix", "audio_playback_mix", nullptr));
  device_output_ = dynamic_cast<nbr::NBRAudioOutputDeviceNode*>(MakeNode(
      output_.get(), "audio_device_output",
      nbr::NBRAudioOutputDeviceNodeFactory::kTypeName, &device_params));

  const nbr::NBRPortParams none;
  // Inside the input pipeline.
  Connect(device_input_, none, pre_process_, Params(2001, 0), 2);
  Connect(loopback_, none, pre_process_, Params(2001, 4), 1);
  Connect(pre_process_, Params(2002, 1), effect_, none, 2);
  Connect(effect_, none, input_mix_, Params(2004, 1), 2);
  Connect(file_, Params(2003, 0), input_mix_, Params(2004, 4), 1);
  // Inside the output pipeline.
  Connect(post_process_, Params(2000, 0), playback_mix_, Params(2005, 0), 1);
  Connect(playback_mix_, Params(2006, 0), device_output_, none, 1);
  // Between them: the echo and music references, the ear monitor, the
  // remote playout for the published mix, the file music for the playout.
  Connect(playback_mix_, Params(2006, 1), pre_process_, Params(2001, 1), 2);
  Connect(playback_mix_, Params(2006, 3), pre_process_, Params(2001, 3), 2);
  Connect(pre_process_, Params(2002, 0), playback_mix_, Params(2005, 1), 2);
  Connect(post_process_, Params(2000, 1), input_mix_, Params(2004, 2), 2);
  Connect(file_, Params(2003, 1), playback_mix_, Params(2005, 2), 1);
}

void VexoAudioPipelineManager::LinkScreenPipeline(
    VaeAudioScreenInputPipeline* pipeline) {
  using vae_pipeline_internal::Connect;
  using vae_pipeline_internal::Params;
  nbr::NBRNode* screen = pipeline->screen_input_node();
  Connect(screen, Params(2007, 1), input_mix_, Params(2004, 8), 2);
  Connect(screen, Params(2007, 0), playback_mix_, Params(2005, 3), 1);
}

VexoAudioPipelineManager::~VexoAudioPipelineManager() {
  if (input_)
    input_->set_state(kNull);
  if (screen_pipeline_)
    screen_pipeline_->stop_screen_capture();
  if (output_)
    output_->set_state(kNull);
  // The device nodes detached from the device at kNull; the fixed pipelines
  // go first, then the screen pipeline, so no link reaches a destroyed node.
  input_.reset();
  screen_pipeline_ptr_.store(nullptr);
  screen_pipeline_.reset();
  output_.reset();
  std::lock_guard<std::mutex> lock(pipelines_mutex_);
  for (auto& entry : encode_pipelines_)
    entry.second.pipeline->set_state(kNull);
  for (auto& entry : decode_pipelines_)
    entry.second.pipeline->set_state(kNull);
  while (!encode_pipelines_.empty())
    encode_pipelines_.erase(std::prev(encode_pipelines_.end()));
  while (!decode_pipelines_.empty())
    decode_pipelines_.erase(std::prev(decode_pipelines_.end()));
  messages_.unsubscribe_all(relay_.get());
}

AudioInputTransport* VexoAudioPipelineManager::capture_transport() {
  return device_input_;
}

AudioOutputTransport* VexoAudioPipelineManager::render_transport() {
  return device_output_;
}

void VexoAudioPipelineManager::set_audio_input_state(int32_t state) {
  RTC_LOG(LS_INFO)
      << "VexoAudioPipelineManager set_audio_input_state id:0 state:"
      << vae_state_name(state);
  if (input_)
    input_->set_state(state);
  input_state_ = state;
}

void VexoAudioPipelineManager::set_audio_output_state(int32_t state) {
  RTC_LOG(LS_INFO)
      << "VexoAudioPipelineManager set_audio_output_state id:0 state:"
      << vae_state_name(state);
  if (output_)
    output_->set_state(state);
  output_state_ = state;
}

int32_t VexoAudioPipelineManager::add_audio_encode_stream(int32_t stream_id) {
  AudioEncodePipelineConfig config;
  config.stream_id = stream_id;
  return add_audio_encode_stream(config, nullptr);
}

int32_t VexoAudioPipelineManager::add_audio_encode_stream(
    const AudioEncodePipelineConfig& config,
    VexoAudioInputStreamImpl* stream) {
  const int32_t id = config.stream_id;
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager add_audio_encode_stream id:"
                   << id;
  if (!encode_.emplace(id, kNull).second)
    return -1;
  if (context_) {
    // The entries the encoder node reads and writes (kept when the engine
    // made them already).
    context_->input_stream_encode_configs[id];
    context_->input_stream_encode_stats[id];
  }
  EncodeEntry entry;
  entry.pipeline = std::make_unique<VaeAudioPipeline>(
      context_, "audio_encode_pipeline_" + std::to_string(id), id,
      config.pipeline_type, &registry_);
  entry.node = dynamic_cast<nbr::NBRAudioEncoderNode*>(
      MakeNode(entry.pipeline.get(), "audio_encode",
               nbr::NBRAudioEncoderNodeFactory::kTypeName, nullptr));
  if (!entry.node) {
    RTC_LOG(LS_ERROR) << "audio_encode node not created for stream " << id;
    encode_.erase(id);
    return -1;
  }
  const nbr::NBRPortParams params = vae_pipeline_internal::PipelineIdParams(id);
  nbr::NBRInputPort* encoder_in = entry.node->create_input_port(params);
  nbr::NBROutputPort* encoder_out = entry.node->create_output_port(params);
  // The input mix's output of this stream feeds the encoder.
  if (input_mix_ && encoder_in) {
    nbr::NBRPortParams mix_params = params;
    mix_params[0] = nbr::NbrMessageValue::FromInt32(id);
    mix_params[2] = nbr::NbrMessageValue::FromData(
        config.name.c_str(), static_cast<uint64_t>(config.name.size() + 1));
    nbr::NBROutputPort* mix_out = input_mix_->create_output_port(mix_params);
    if (mix_out) {
      mix_out->set_link_kind(2);
      encoder_in->set_link_kind(2);
      nbr::NBRPort::link(mix_out, encoder_in);
      input_mix_->set_stream_mix_mask(id, entry.mix_flags);
    }
  }
  if (stream && encoder_out) {
    nbr::NBRInputPort* in = stream->create_input_port(nbr::NBRPortParams());
    if (in) {
      encoder_out->set_link_kind(2);
      nbr::NBRPort::link(encoder_out, in);
    }
  }
  std::lock_guard<std::mutex> lock(pipelines_mutex_);
  encode_pipelines_[id] = std::move(entry);
  return 0;
}

int32_t VexoAudioPipelineManager::remove_audio_encode_stream(
    int32_t stream_id) {
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager remove_audio_encode_stream id:"
                   << stream_id;
  set_input_stream_state(kNull, stream_id);
  // The mix stops feeding the stream (its lock waits out a running cycle)
  // before the encoder goes.
  if (input_mix_)
    input_mix_->release_output_port_by_pipeline_id(
        static_cast<uint32_t>(stream_id));
  std::unique_ptr<VaeAudioPipeline> removed;
  {
    std::lock_guard<std::mutex> lock(pipelines_mutex_);
    auto found = encode_pipelines_.find(stream_id);
    if (found != encode_pipelines_.end()) {
      removed = std::move(found->second.pipeline);
      encode_pipelines_.erase(found);
      if (context_) {
        context_->input_stream_encode_configs.erase(stream_id);
        context_->input_stream_encode_stats.erase(stream_id);
      }
    }
  }
  removed.reset();
  return encode_.erase(stream_id) ? 0 : -1;
}

int32_t VexoAudioPipelineManager::add_audio_decode_stream(int32_t stream_id) {
  AudioDecodePipelineConfig config;
  config.stream_id = stream_id;
  return add_audio_decode_stream(&config, nullptr);
}

int32_t VexoAudioPipelineManager::add_audio_decode_stream(
    AudioDecodePipelineConfig* config,
    VexoAudioOutputStreamImpl* stream) {
  const int32_t id = config->stream_id;
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager add_audio_decode_stream id:"
                   << id;
  if (!decode_.emplace(id, kNull).second)
    return -1;
  if (!scratch_a_)
    scratch_a_ = std::make_shared<SharedAudioScratch>(48000, 1, 11520);
  if (!scratch_b_)
    scratch_b_ = std::make_shared<SharedAudioScratch>(48000, 1, 3840);
  config->scratch_a = scratch_a_;
  config->scratch_b = scratch_b_;
  if (context_) {
    // The entries the decoder node reads and writes (the engine makes the
    // settings entry with the stream; a bare pipeline gets defaults).
    if (context_->output_stream_entries.count(id) == 0)
      context_->output_stream_entries[id] = OutputStreamDecodeConfig();
    context_->output_stream_decode_stats[id];
  }
  DecodeEntry entry;
  entry.pipeline = std::make_unique<VaeAudioPipeline>(
      context_, "audio_decode_pipeline_" + std::to_string(id), id,
      config->pipeline_type, &registry_);
  int32_t pipeline_id = id;
  // Creation order: frame observer, decoder, spatial render; the decoded
  // blocks pass the observer on their way to the spatial render node.
  nbr::VaeReceiveObserverNodeArgs observer_args;
  observer_args.stream_id = id;
  observer_args.stream_info = stream;
  auto* frame_observer = dynamic_cast<nbr::VaeAudioReceiveObserverNode*>(
      MakeNode(entry.pipeline.get(), "audio_frame_observer",
               "audio_frame_observer", &observer_args));
  entry.node = dynamic_cast<nbr::NBRNetAudioDecoderNode*>(
      MakeNode(entry.pipeline.get(), "audio_decode",
               nbr::NBRAudioDecoderNodeFactory::kTypeName, &pipeline_id));
  nbr::NBRNode* spatial =
      MakeNode(entry.pipeline.get(), "audio_spatial_render",
               nbr::NBRAudioSpatialNodeFactory::kTypeName, &pipeline_id);
  if (!frame_observer || !entry.node || !spatial) {
    RTC_LOG(LS_ERROR) << "audio_decode node not created for stream " << id;
    decode_.erase(id);
    return -1;
  }
  entry.pipeline->set_frame_observer_node(frame_observer);
  const nbr::NBRPortParams params = vae_pipeline_internal::PipelineIdParams(id);
  const nbr::NBRPortParams none;
  vae_pipeline_internal::Connect(entry.node, none, frame_observer, none, 1);
  vae_pipeline_internal::Connect(frame_observer, none, spatial, none, 1);
  // The spatial render output joins the post-process node's input of the
  // stream.
  nbr::NBROutputPort* spatial_out = spatial->create_output_port(params);
  nbr::NBRInputPort* mix_in =
      post_process_ ? post_process_->create_input_port(params) : nullptr;
  if (spatial_out && mix_in) {
    spatial_out->set_link_kind(1);
    mix_in->set_link_kind(1);
    nbr::NBRPort::link(spatial_out, mix_in);
  }
  entry.pipeline->set_output_port(spatial_out);
  if (stream) {
    stream->set_decode_pipeline(entry.pipeline.get());
    nbr::NBRInputPort* in = entry.node->create_input_port(params);
    nbr::NBROutputPort* out = stream->create_output_port(nbr::NBRPortParams());
    if (out && in) {
      in->set_link_kind(1);
      nbr::NBRPort::link(out, in);
    }
  }
  std::lock_guard<std::mutex> lock(pipelines_mutex_);
  decode_pipelines_[id] = std::move(entry);
  return 0;
}

int32_t VexoAudioPipelineManager::remove_audio_decode_stream(
    int32_t stream_id) {
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager remove_audio_decode_stream id:"
                   << stream_id;
  set_output_stream_state(kNull, stream_id);
  // The mix stops pulling the stream (its lock waits out a running pull)
  // before the decoder goes.
  if (post_process_)
    post_process_->release_input_port_by_pipeline_id(
        static_cast<uint32_t>(stream_id));
  std::unique_ptr<VaeAudioPipeline> removed;
  {
    std::lock_guard<std::mutex> lock(pipelines_mutex_);
    auto found = decode_pipelines_.find(stream_id);
    if (found != decode_pipelines_.end()) {
      removed = std::move(found->second.pipeline);
      decode_pipelines_.erase(found);
      if (context_)
        context_->output_stream_decode_stats.erase(stream_id);
    }
  }
  removed.reset();
  // After the pipeline is gone, so that its decoder writes no level again.
  if (context_) {
    std::lock_guard<std::mutex> levels(context_->output_levels_mutex);
    context_->output_stream_levels.erase(stream_id);
  }
  return decode_.erase(stream_id) ? 0 : -1;
}

int32_t VexoAudioPipelineManager::set_input_stream_state(int32_t state,
                                                         int32_t stream_id) {
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager set_input_stream_state id:"
                   << stream_id << " state:" << vae_state_name(state);
  auto found = encode_.find(stream_id);
  if (found == encode_.end()) {
    RTC_LOG(LS_WARNING) << "set audio send pipeline(" << stream_id
                        << ") state failed";
    return -1;
  }
  found->second = state;
  VaeAudioPipeline* pipeline = encode_pipeline(stream_id);
  if (pipeline)
    pipeline->set_state(state);
  return 0;
}

int32_t VexoAudioPipelineManager::set_output_stream_state(int32_t state,
                                                          int32_t stream_id) {
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager set_output_stream_state id:"
                   << stream_id << " state:" << vae_state_name(state);
  auto found = decode_.find(stream_id);
  if (found == decode_.end()) {
    RTC_LOG(LS_WARNING) << "set audio receive pipeline(" << stream_id
                        << ") failed";
    return -1;
  }
  found->second = state;
  VaeAudioPipeline* pipeline = decode_pipeline(stream_id);
  if (pipeline)
    pipeline->set_state(state);
  return 0;
}

int32_t VexoAudioPipelineManager::set_encode_format(
    int32_t stream_id,
    const VaeAudioFormat& format,
    const VaeEncodeSettings& settings) {
  std::lock_guard<std::mutex> lock(pipelines_mutex_);
  if (encode_pipelines_.count(stream_id) == 0)
    return -1;
  nbr::AudioEncoderConfig config;
  if (!vae_pipeline_internal::EncoderConfigOf(format, settings, &config)) {
    RTC_LOG(LS_ERROR) << "audio_encode: no encoder for codec "
                      << format.codec_type << " " << format.sample_rate << "/"
                      << format.channel_num;
    return -2;
  }
  if (!context_)
    return 0;
  // The encoder node takes the settings at its next pass; an unchanged
  // format is not written again. The node and the input mix read the entry
  // under its mutex.
  InputStreamEncodeConfig& entry =
      context_->input_stream_encode_configs[stream_id];
  std::lock_guard<std::mutex> config_lock(entry.config_mutex);
  if (entry.changed.load() == 0 &&
      vae_pipeline_internal::SameEncoderFormat(entry.config, config))
    return 0;
  entry.config = config;
  entry.changed.store(1);
  return 0;
}

void VexoAudioPipelineManager::set_input_stream_mix_flags(int32_t stream_id,
                                                          int32_t flags) {
  {
    std::lock_guard<std::mutex> lock(pipelines_mutex_);
    auto found = encode_pipelines_.find(stream_id);
    if (found == encode_pipelines_.end())
      return;
    found->second.mix_flags = flags;
  }
  if (input_mix_)
    input_mix_->set_stream_mix_mask(stream_id, flags);
}

int32_t VexoAudioPipelineManager::input_stream_mix_flags(
    int32_t stream_id) const {
  std::lock_guard<std::mutex> lock(pipelines_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  return found == encode_pipelines_.end() ? -1 : found->second.mix_flags;
}

void VexoAudioPipelineManager::set_input_stream_gain(int32_t stream_id,
                                                     double gain,
                                                     bool mute) {
  std::lock_guard<std::mutex> lock(pipelines_mutex_);
  if (!context_ || encode_pipelines_.count(stream_id) == 0)
    return;
  InputStreamEncodeConfig& entry =
      context_->input_stream_encode_configs[stream_id];
  entry.gain.store(gain);
  entry.mute.store(mute);
}

void VexoAudioPipelineManager::set_input_stream_route_tag(int32_t stream_id,
                                                          uint16_t tag) {
  std::lock_guard<std::mutex> lock(pipelines_mutex_);
  if (!context_ || encode_pipelines_.count(stream_id) == 0)
    return;
  context_->input_stream_encode_configs[stream_id].route_tag.store(tag);
}

void VexoAudioPipelineManager::set_output_stream_gain(int32_t stream_id,
                                                      double gain,
                                                      bool mute) {
  std::lock_guard<std::mutex> lock(pipelines_mutex_);
  if (!context_ || decode_pipelines_.count(stream_id) == 0)
    return;
  // The decoder node ramps to the entry's volume and mutes by its flag.
  auto found = context_->output_stream_entries.find(stream_id);
  if (found != context_->output_stream_entries.end()) {
    found->second.gain = gain;
    found->second.mute = mute;
  }
}

void VexoAudioPipelineManager::enable_input_stream_smartmix(int32_t stream_id,
                                                            bool enable) {
  if (input_mix_)
    input_mix_->set_stream_smartmix(stream_id, enable);
}

void VexoAudioPipelineManager::enable_input_stream_loudnorm(int32_t stream_id,
                                                            bool enable) {
  if (input_mix_)
    input_mix_->set_stream_loudnorm(stream_id, enable);
}

int32_t VexoAudioPipelineManager::on_pipeline_message(
    const nbr::NBRMessage& message) {
  switch (message.type()) {
    case 2000:
    case 2001:
    case 2002:
    case 2003:
    case 2006:
    case 2106:
    case 2109:
    case 2200:
    case 2300:
      break;
    default:
      return 0;
  }
  if (!observer_)
    return 0;
  return observer_(std::make_unique<nbr::NBRMessage>(message));
}

void VexoAudioPipelineManager::reset_encode_first_events(int32_t stream_id) {
  std::lock_guard<std::mutex> lock(pipelines_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  if (found != encode_pipelines_.end())
    found->second.node->reset_first_frame_events();
}

VaeAudioPipeline* VexoAudioPipelineManager::encode_pipeline(
    int32_t stream_id) const {
  std::lock_guard<std::mutex> lock(pipelines_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  return found == encode_pipelines_.end() ? nullptr
                                          : found->second.pipeline.get();
}

VaeAudioPipeline* VexoAudioPipelineManager::decode_pipeline(
    int32_t stream_id) const {
  std::lock_guard<std::mutex> lock(pipelines_mutex_);
  auto found = decode_pipelines_.find(stream_id);
  return found == decode_pipelines_.end() ? nullptr
                                          : found->second.pipeline.get();
}

std::vector<VaeCodecCapabilityEntry>
VexoAudioPipelineManager::codec_capabilities(int32_t table) const {
  auto found = capabilities_.find(table);
  return found == capabilities_.end() ? std::vector<VaeCodecCapabilityEntry>()
                                      : found->second;
}

void VexoAudioPipelineManager::set_codec_capabilities(
    int32_t table,
    std::vector<VaeCodecCapabilityEntry> entries) {
  capabilities_[table] = std::move(entries);
}

}  // namespace vexo
