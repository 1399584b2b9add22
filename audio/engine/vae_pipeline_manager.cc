#include "audio/engine/vae_pipeline_manager.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/device/audio_device_impl.h"
#include "audio/engine/vae_audio_context.h"
#include "audio/engine/vae_input_stream_impl.h"
#include "audio/engine/vae_output_stream_impl.h"
#include "audio/node/nbr_audio_decoder_node.h"
#include "audio/node/nbr_audio_encoder_node.h"
#include "audio/node/nbr_audio_node_factories.h"
#include "audio/va_audio_aux_manager.h"
#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/nbr_buffer.h"
#include "media_engine/nbr_memory.h"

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
  stream_active_ = active;
  RTC_LOG(LS_INFO) << "set_stream_active set linked_input_port active "
                   << (active ? "true" : "false") << " success!";
}

namespace vae_pipeline_internal {

int16_t Saturate(int32_t value) {
  return static_cast<int16_t>(std::min(32767, std::max(-32768, value)));
}

// The encoder settings of a stream format; false when no encoder takes it.
bool EncoderConfigOf(const VaeAudioFormat& format,
                     nbr::AudioEncoderConfig* config) {
  config->enc_codec_type = format.codec_type;
  config->enc_sample_rate = format.sample_rate;
  config->enc_internal_sr = format.sample_rate;
  config->rtp_clock_rate = format.sample_rate;
  config->enc_channel_num = format.channel_num;
  config->frame_ms =
      format.frame_duration_ms > 0 ? format.frame_duration_ms : 20;
  config->frame_samples = format.sample_rate / 1000 * config->frame_ms;
  config->alloc_bitrate_bps = format.alloc_bitrate_bps;
  if (format.bitrate_bps > 0)
    config->enc_bitrate = format.bitrate_bps;
  config->enc_use_dtx = format.dtx;
  return nbr::IsValidEncoderConfig(*config);
}

bool SameEncoderFormat(const nbr::AudioEncoderConfig& a,
                       const nbr::AudioEncoderConfig& b) {
  return a.enc_codec_type == b.enc_codec_type &&
         a.enc_sample_rate == b.enc_sample_rate &&
         a.enc_channel_num == b.enc_channel_num && a.frame_ms == b.frame_ms &&
         a.alloc_bitrate_bps == b.alloc_bitrate_bps &&
         a.enc_bitrate == b.enc_bitrate && a.enc_use_dtx == b.enc_use_dtx;
}

// A recorded block as the raw-audio buffer the encoder node takes: its own
// copy (the encoder works on the frame in place), stamped with the capture
// time. Blocks of more than two channels are averaged to mono.
std::unique_ptr<nbr::NBRBuffer> RecordedBuffer(const int16_t* samples,
                                               size_t samples_per_channel,
                                               size_t channels,
                                               uint32_t sample_rate) {
  if (channels == 0 || samples_per_channel == 0 ||
      !nbr::NBRAudioFrame::IsStandardRate(static_cast<int32_t>(sample_rate)))
    return nullptr;
  auto memory = std::make_shared<nbr::NBRAudioFrameMemory>();
  nbr::NBRAudioFrame* frame = memory->frame();
  const size_t out_channels = channels > 2 ? 1 : channels;
  const size_t octets = samples_per_channel * out_channels * sizeof(int16_t);
  if (channels <= 2) {
    if (!frame->UpdateData(samples, samples_per_channel, octets,
                           nbr::NBRAudioFrame::kInt16,
                           static_cast<int32_t>(sample_rate), out_channels))
      return nullptr;
  } else {
    std::vector<int16_t> mono(samples_per_channel);
    for (size_t i = 0; i < samples_per_channel; ++i) {
      int32_t sum = 0;
      for (size_t c = 0; c < channels; ++c)
        sum += samples[i * channels + c];
      mono[i] = static_cast<int16_t>(sum / static_cast<int32_t>(channels));
    }
    if (!frame->UpdateData(mono.data(), samples_per_channel, octets,
                           nbr::NBRAudioFrame::kInt16,
                           static_cast<int32_t>(sample_rate), 1))
      return nullptr;
  }
  frame->set_vad_activity(nbr::NBRAudioFrame::kVadUnknown);
  auto buffer = std::make_unique<nbr::NBRBuffer>(nbr::kRawAudio);
  buffer->set_side_data(nbr::NBRAudioEncoderNode::kCaptureTimeKey,
                        static_cast<uint64_t>(SteadyNowNs()));
  buffer->append_shared_memory(memory);
  return buffer;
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

// Shows every frame the decoder hands out to the output stream's frame
// observer.
class VexoAudioPipelineManager::DecodedFrameRelay
    : public nbr::AudioFrameObserver {
 public:
  explicit DecodedFrameRelay(VexoAudioOutputStreamImpl* stream)
      : stream_(stream) {}
  void OnAudioFrame(int32_t,
                    const int16_t* samples,
                    size_t samples_per_channel,
                    int32_t sample_rate,
                    size_t channels,
                    const std::string&) override {
    if (!stream_ || !samples)
      return;
    VaeAudioFrame frame;
    frame.data = samples;
    frame.size = static_cast<int32_t>(samples_per_channel * channels * 2);
    frame.sample_rate = sample_rate;
    frame.channels = static_cast<int32_t>(channels);
    stream_->deliver_decoded_frame(frame);
  }

 private:
  VexoAudioOutputStreamImpl* const stream_;
};

class VexoAudioPipelineManager::CaptureTransport : public AudioInputTransport {
 public:
  explicit CaptureTransport(VexoAudioPipelineManager* manager)
      : manager_(manager) {}
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t samples_per_channel,
                                  size_t,
                                  size_t channels,
                                  uint32_t sample_rate,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    manager_->on_recorded(static_cast<const int16_t*>(samples),
                          samples_per_channel, channels, sample_rate);
    return 0;
  }
  void on_recording_state(bool) override {}

 private:
  VexoAudioPipelineManager* const manager_;
};

class VexoAudioPipelineManager::RenderTransport : public AudioOutputTransport {
 public:
  explicit RenderTransport(VexoAudioPipelineManager* manager)
      : manager_(manager) {}
  int32_t FillPlayoutData(size_t samples_per_channel,
                          size_t,
                          size_t channels,
                          uint32_t sample_rate,
                          void* buffer,
                          size_t& samples_out,
                          int64_t*,
                          int64_t*,
                          bool) override {
    samples_out =
        manager_->on_playout(static_cast<int16_t*>(buffer), samples_per_channel,
                             channels, sample_rate);
    return 0;
  }
  void on_playout_state(bool) override {}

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
  for (int32_t type : {2000, 2001, 2002, 2003})
    messages_.subscribe(relay_.get(), nbr::NBRMessageFilter(type));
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
  if (device_) {
    capture_ = std::make_unique<CaptureTransport>(this);
    render_ = std::make_unique<RenderTransport>(this);
    device_->attach_audio_input(capture_.get());
    device_->attach_audio_output(render_.get());
  }
}

VexoAudioPipelineManager::~VexoAudioPipelineManager() {
  if (device_) {
    device_->dettach_audio_input();
    device_->dettach_audio_output();
  }
  std::lock_guard<std::mutex> lock(flow_mutex_);
  for (auto& entry : encode_pipelines_)
    entry.second.pipeline->set_state(kNull);
  for (auto& entry : decode_pipelines_)
    entry.second.pipeline->set_state(kNull);
  encode_pipelines_.clear();
  decode_pipelines_.clear();
  messages_.unsubscribe_all(relay_.get());
}

AudioInputTransport* VexoAudioPipelineManager::capture_transport() {
  return capture_.get();
}

AudioOutputTransport* VexoAudioPipelineManager::render_transport() {
  return render_.get();
}

void VexoAudioPipelineManager::set_audio_input_state(int32_t state) {
  RTC_LOG(LS_INFO)
      << "VexoAudioPipelineManager set_audio_input_state id:0 state:"
      << vae_state_name(state);
  input_state_ = state;
}

void VexoAudioPipelineManager::set_audio_output_state(int32_t state) {
  RTC_LOG(LS_INFO)
      << "VexoAudioPipelineManager set_audio_output_state id:0 state:"
      << vae_state_name(state);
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
  entry.name = stream ? stream->get_name() : config.name;
  entry.pipeline = std::make_unique<VaeAudioPipeline>(
      context_, "audio_encode_pipeline_" + std::to_string(id), id,
      config.pipeline_type, &registry_);
  nbr::NBRNodeFactory* factory =
      registry_.find(nbr::NBRAudioEncoderNodeFactory::kTypeName);
  std::unique_ptr<nbr::NBRNode> created =
      factory ? factory->create(nullptr) : nullptr;
  entry.node = dynamic_cast<nbr::NBRAudioEncoderNode*>(created.get());
  if (!entry.node) {
    RTC_LOG(LS_ERROR) << "audio_encode node not created for stream " << id;
    encode_.erase(id);
    return -1;
  }
  created->set_name("audio_encode");
  entry.pipeline->add_node(std::move(created));
  // Only the manager's own nodes report to it: the streams joined to a
  // pipeline outlive the manager.
  entry.node->set_message_manager(&messages_);
  nbr::NBRPortParams params;
  params[0] = nbr::NbrMessageValue::FromUint32(static_cast<uint32_t>(id));
  nbr::NBRInputPort* encoder_in = entry.node->create_input_port(params);
  entry.feed = std::make_unique<nbr::NBROutputPort>(nullptr, params);
  entry.feed->set_link_kind(2);
  entry.feed->set_active(true);
  if (encoder_in) {
    encoder_in->set_link_kind(2);
    nbr::NBRPort::link(entry.feed.get(), encoder_in);
  }
  if (stream) {
    nbr::NBROutputPort* out = entry.node->create_output_port(params);
    nbr::NBRInputPort* in = stream->create_input_port(nbr::NBRPortParams());
    if (out && in) {
      out->set_link_kind(2);
      nbr::NBRPort::link(out, in);
    }
  }
  std::lock_guard<std::mutex> lock(flow_mutex_);
  encode_pipelines_[id] = std::move(entry);
  return 0;
}

int32_t VexoAudioPipelineManager::remove_audio_encode_stream(
    int32_t stream_id) {
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager remove_audio_encode_stream id:"
                   << stream_id;
  set_input_stream_state(kNull, stream_id);
  std::lock_guard<std::mutex> lock(flow_mutex_);
  const bool had = encode_pipelines_.erase(stream_id) > 0;
  if (had && context_) {
    context_->input_stream_encode_configs.erase(stream_id);
    context_->input_stream_encode_stats.erase(stream_id);
  }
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
  nbr::NBRNodeFactory* factory =
      registry_.find(nbr::NBRAudioDecoderNodeFactory::kTypeName);
  uint32_t pipeline_id = static_cast<uint32_t>(id);
  std::unique_ptr<nbr::NBRNode> created =
      factory ? factory->create(&pipeline_id) : nullptr;
  entry.node = dynamic_cast<nbr::NBRNetAudioDecoderNode*>(created.get());
  if (!entry.node) {
    RTC_LOG(LS_ERROR) << "audio_decode node not created for stream " << id;
    decode_.erase(id);
    return -1;
  }
  created->set_name("audio_decode");
  entry.relay = std::make_unique<DecodedFrameRelay>(stream);
  entry.node->set_frame_observer(entry.relay.get());
  entry.pipeline->add_node(std::move(created));
  entry.node->set_message_manager(&messages_);
  nbr::NBRPortParams params;
  params[0] = nbr::NbrMessageValue::FromUint32(pipeline_id);
  nbr::NBROutputPort* decoder_out = entry.node->create_output_port(params);
  entry.tap = std::make_unique<nbr::NBRInputPort>(nullptr, params);
  entry.tap->set_link_kind(1);
  entry.tap->set_active(true);
  if (decoder_out) {
    decoder_out->set_link_kind(1);
    nbr::NBRPort::link(decoder_out, entry.tap.get());
  }
  entry.frame = std::make_shared<nbr::NBRAudioFrameMemory>();
  if (stream) {
    stream->set_decode_pipeline(entry.pipeline.get());
    nbr::NBRInputPort* in = entry.node->create_input_port(params);
    nbr::NBROutputPort* out = stream->create_output_port(nbr::NBRPortParams());
    if (out && in) {
      in->set_link_kind(1);
      nbr::NBRPort::link(out, in);
    }
  }
  std::lock_guard<std::mutex> lock(flow_mutex_);
  decode_pipelines_[id] = std::move(entry);
  return 0;
}

int32_t VexoAudioPipelineManager::remove_audio_decode_stream(
    int32_t stream_id) {
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager remove_audio_decode_stream id:"
                   << stream_id;
  set_output_stream_state(kNull, stream_id);
  std::lock_guard<std::mutex> lock(flow_mutex_);
  const bool had = decode_pipelines_.erase(stream_id) > 0;
  if (had && context_)
    context_->output_stream_decode_stats.erase(stream_id);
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
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto pipeline = encode_pipelines_.find(stream_id);
  if (pipeline != encode_pipelines_.end())
    pipeline->second.pipeline->set_state(state);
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
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto pipeline = decode_pipelines_.find(stream_id);
  if (pipeline != decode_pipelines_.end())
    pipeline->second.pipeline->set_state(state);
  return 0;
}

int32_t VexoAudioPipelineManager::set_encode_format(
    int32_t stream_id,
    const VaeAudioFormat& format) {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  if (encode_pipelines_.count(stream_id) == 0)
    return -1;
  nbr::AudioEncoderConfig config;
  if (!vae_pipeline_internal::EncoderConfigOf(format, &config)) {
    RTC_LOG(LS_ERROR) << "audio_encode: no encoder for codec "
                      << format.codec_type << " " << format.sample_rate << "/"
                      << format.channel_num;
    return -2;
  }
  if (!context_)
    return 0;
  // The encoder node takes the settings at its next pass; an unchanged
  // format is not written again (the node may be reading the entry).
  InputStreamEncodeConfig& entry =
      context_->input_stream_encode_configs[stream_id];
  if (entry.changed.load() == 0 &&
      vae_pipeline_internal::SameEncoderFormat(entry.config, config))
    return 0;
  entry.config = config;
  entry.changed.store(1);
  return 0;
}

void VexoAudioPipelineManager::set_input_stream_mix_flags(int32_t stream_id,
                                                          int32_t flags) {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  if (found != encode_pipelines_.end())
    found->second.mix_flags = flags;
}

int32_t VexoAudioPipelineManager::input_stream_mix_flags(
    int32_t stream_id) const {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  return found == encode_pipelines_.end() ? -1 : found->second.mix_flags;
}

void VexoAudioPipelineManager::set_input_stream_gain(int32_t stream_id,
                                                     double gain,
                                                     bool mute) {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  if (!context_ || encode_pipelines_.count(stream_id) == 0)
    return;
  InputStreamEncodeConfig& entry =
      context_->input_stream_encode_configs[stream_id];
  entry.gain.store(gain);
  entry.mute.store(mute);
}

void VexoAudioPipelineManager::set_output_stream_gain(int32_t stream_id,
                                                      double gain,
                                                      bool mute) {
  std::lock_guard<std::mutex> lock(flow_mutex_);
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
  RTC_LOG(LS_INFO) << " pipeline " << stream_id << " smartmix enable is "
                   << enable;
}

void VexoAudioPipelineManager::enable_input_stream_loudnorm(int32_t stream_id,
                                                            bool enable) {
  RTC_LOG(LS_INFO) << " pipeline " << stream_id << " loudnorm enable is "
                   << enable;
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
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  if (found != encode_pipelines_.end())
    found->second.node->reset_first_frame_events();
}

VaeAudioPipeline* VexoAudioPipelineManager::encode_pipeline(
    int32_t stream_id) const {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  return found == encode_pipelines_.end() ? nullptr
                                          : found->second.pipeline.get();
}

VaeAudioPipeline* VexoAudioPipelineManager::decode_pipeline(
    int32_t stream_id) const {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = decode_pipelines_.find(stream_id);
  return found == decode_pipelines_.end() ? nullptr
                                          : found->second.pipeline.get();
}

void VexoAudioPipelineManager::on_recorded(const int16_t* samples,
                                           size_t samples_per_channel,
                                           size_t channels,
                                           uint32_t sample_rate) {
  if (!samples || input_state_.load() != kPlaying)
    return;
  std::lock_guard<std::mutex> lock(flow_mutex_);
  // One publish block of every aux stream per recorded block.
  const bool aux = aux_mix_.PullPublish(sample_rate, channels) > 0;
  for (auto& entry : encode_pipelines_) {
    const bool microphone = (entry.second.mix_flags & 1) != 0;
    const bool file = aux && (entry.second.mix_flags & 4) != 0 &&
                      aux_mix_.HasPublishFor(entry.second.name);
    if ((!microphone && !file) || entry.second.node->state() != nbr::kPlaying)
      continue;
    const int16_t* block = samples;
    if (file) {
      const size_t total = samples_per_channel * channels;
      send_mix_.assign(total, 0);
      if (microphone)
        std::copy(samples, samples + total, send_mix_.begin());
      aux_mix_.AddPublishTo(entry.second.name, send_mix_.data(),
                            samples_per_channel, channels);
      send_block_.resize(total);
      for (size_t i = 0; i < total; ++i)
        send_block_[i] = vae_pipeline_internal::Saturate(send_mix_[i]);
      block = send_block_.data();
    }
    std::unique_ptr<nbr::NBRBuffer> buffer =
        vae_pipeline_internal::RecordedBuffer(block, samples_per_channel,
                                              channels, sample_rate);
    if (buffer)
      entry.second.feed->push(buffer);
  }
}

size_t VexoAudioPipelineManager::on_playout(int16_t* out,
                                            size_t samples_per_channel,
                                            size_t channels,
                                            uint32_t sample_rate) {
  const size_t total = samples_per_channel * channels;
  if (!out)
    return 0;
  memset(out, 0, total * sizeof(int16_t));
  if (output_state_.load() != kPlaying)
    return total;
  std::lock_guard<std::mutex> lock(flow_mutex_);
  mix_.assign(total, 0);
  const int32_t rate = static_cast<int32_t>(sample_rate);
  const int32_t channel_count = static_cast<int32_t>(channels);
  if (!nbr::NBRAudioFrame::IsStandardRate(rate) || channel_count < 1 ||
      channel_count > 4)
    return total;
  for (auto& entry : decode_pipelines_) {
    DecodeEntry& decode = entry.second;
    if (!decode.pipeline->stream_active() ||
        decode.node->state() != nbr::kPlaying)
      continue;
    // The decoder hands out 10 ms per pull in the device's format.
    int misses = 0;
    while (decode.ready.size() < total && misses < 4) {
      nbr::NBRAudioJitterBufferPullRequest request;
      request.sample_rate = rate;
      request.channel_num = channel_count;
      auto buffer = std::make_unique<nbr::NBRBuffer>(nbr::kRawAudio);
      buffer->append_shared_memory(decode.frame);
      const nbr::NBRAudioFrame* frame =
          nbr::NBRAudioFrameMemory::FrameOf(decode.frame.get());
      if (decode.tap->pull(buffer, request) != 0 || !frame ||
          frame->sample_rate_hz() != rate ||
          static_cast<int32_t>(frame->num_channels()) != channel_count ||
          frame->data() == nullptr) {
        ++misses;
        continue;
      }
      const int16_t* data = frame->data();
      decode.ready.insert(decode.ready.end(), data,
                          data + frame->samples_per_channel() * channels);
    }
    const size_t available = std::min(total, decode.ready.size());
    for (size_t i = 0; i < available; ++i)
      mix_[i] += decode.ready[i];
    decode.ready.erase(decode.ready.begin(), decode.ready.begin() + available);
  }
  aux_mix_.AddPlayoutTo(mix_.data(), samples_per_channel, channels,
                        sample_rate);
  for (size_t i = 0; i < total; ++i)
    out[i] = vae_pipeline_internal::Saturate(mix_[i]);
  return total;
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
