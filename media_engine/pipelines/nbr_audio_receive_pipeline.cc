#include "media_engine/pipelines/nbr_audio_receive_pipeline.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/pipelines/nbr_builtin_node_factories.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"

namespace nbr {

namespace {

constexpr int32_t kAudioReceiveMuteMessage = 10;
constexpr int32_t kAudioReceiveMuteField = 13;
constexpr int32_t kAudioReceiveMuteOption = 30003;

bool ReceivedAudioHasPayload(const NBRBuffer& buffer) {
  for (const auto& memory : buffer.memories()) {
    const NBRCpuMemory* cpu = memory ? memory->as_cpu_memory() : nullptr;
    if (cpu && cpu->data() && cpu->size() > 0)
      return true;
  }
  return false;
}

}  // namespace

VaeAudioFormat NBRAudioReceiveStreamFormat() {
  VaeAudioFormat format;
  format.sample_rate = 48000;
  format.channel_num = 1;
  format.alloc_bitrate_bps = 0;
  format.bitrate_bps = 0;
  format.frame_duration_ms = 20;
  format.aac_trans_type = 5;
  format.aac_aot = -1;
  format.codec_type = 10001;
  format.dtx = false;
  return format;
}

// ----------------------------------------------------------------- sink

NBRAudioOutputStreamSink::NBRAudioOutputStreamSink(
    NBRAudioReceivePipeline* pipeline,
    NBRAudioRecvSubpipelineContext* subpipeline,
    NBRAudioFrameReceiver* receiver)
    : pipeline_(pipeline),
      subpipeline_(subpipeline),
      receiver_(receiver),
      input_port_(nullptr, NBRPortParams{}) {
  input_port_.set_link_kind(kLinkPull);
  input_port_.set_active(true);
}

NBRAudioOutputStreamSink::~NBRAudioOutputStreamSink() = default;

int32_t NBRAudioOutputStreamSink::pull_audio(VaeAudioBuffer* buffer,
                                             VaeAudioPullRequest* request) {
  if (!buffer || !request)
    return -1;
  NBRAudioJitterBufferPullRequest pull;
  pull.sample_rate = 48000;
  pull.channel_num = 2;
  pull.frame_mode = request->frame_mode;
  pull.decoder.payload_extensions = request->payload_extensions;
  pull.decoder.dtx = request->dtx;
  pull.decoder.sync_buffer_samples = request->sync_buffer_samples;
  pull.decoder.target_timestamp = request->target_timestamp;
  pull.decoder.time_stretch_samples = request->time_stretch_samples;
  pull.decoder.decoder_frame_samples = request->decoder_frame_samples;
  pull.decoder.noise_samples = request->noise_samples;
  request->status = 0;
  request->flag = 0;

  std::unique_ptr<NBRBuffer> got;
  const int32_t result = input_port_.pull(got, pull);
  request->status = pull.status;
  buffer->length = 0;
  if (!got)
    return result;
  // The frame as it came, before the engine decodes it, for whoever outside
  // the engine watches the stream's encoded audio (a frame without payload
  // has nothing to show).
  if (receiver_ && got->kind() == kEncodedAudio &&
      ReceivedAudioHasPayload(*got))
    receiver_->on_received_encoded_audio(*got);

  size_t length = 0;
  for (const auto& memory : got->memories()) {
    const NBRCpuMemory* cpu = memory ? memory->as_cpu_memory() : nullptr;
    if (!cpu || !cpu->data())
      continue;
    // Never more than the engine's buffer holds.
    const size_t room =
        buffer->capacity > length ? buffer->capacity - length : 0;
    const size_t n = std::min<size_t>(room, cpu->size());
    if (n > 0 && buffer->payload)
      memcpy(buffer->payload + length, cpu->data(), n);
    length += n;
    if (n < cpu->size()) {
      RTC_LOG(LS_WARNING) << "pulled audio frame larger than the engine "
                             "buffer, cut to "
                          << buffer->capacity;
      break;
    }
  }
  buffer->length = buffer->payload ? length : 0;
  if (const NBREncodedAudioInfo* info = got->encoded_audio_info()) {
    buffer->format.sample_rate = info->sample_rate;
    buffer->format.channel_num = info->channels;
    buffer->format.codec_type =
        info->codec_id >= 10000 && info->codec_id <= 10005 ? info->codec_id : 0;
    buffer->value_pairs.assign(info->parameters.begin(),
                               info->parameters.end());
    buffer->value_pair_count = static_cast<int32_t>(info->parameters.size());
    buffer->frame_flag_a = info->voice_flag;
    buffer->frame_flag_b = info->second_flag;
    // The frame's RTP timestamp, as the engine's output stream reads it.
    buffer->frame_value = static_cast<int32_t>(info->rtp_timestamp);
    buffer->text = info->text;
    const int32_t mode = info->config_octet <= 4 ? info->config_octet : 5;
    buffer->frame_mode = mode;
    request->frame_mode = mode;
    buffer->channel_mode = info->channel_mode >= -1 && info->channel_mode <= 3
                               ? info->channel_mode
                               : 4;
    request->flag = info->third_flag;
    buffer->frame_count = std::min(std::max(info->csrc_count, 0), 2);
    for (int32_t i = 0; i < buffer->frame_count; ++i)
      buffer->frame_sizes[i] = static_cast<int32_t>(info->csrcs[i]);
  }
  buffer->route_tag = got->route_tag();
  buffer->route_subtag = got->route_subtag();
  uint64_t extra = 0;
  if (got->find_side_data(aenc, &extra))
    buffer->extra_a = static_cast<int64_t>(extra);
  (void)pipeline_;
  (void)subpipeline_;
  return result;
}

int32_t NBRAudioOutputStreamSink::on_frame(VexoAudioOutputStream* stream,
                                           const VaeAudioFrame& frame) {
  if (!receiver_)
    return 0;
  // A frame without rate or channels has no duration to step by.
  if (frame.sample_rate <= 0 || frame.channels <= 0)
    return 0;
  if (!first_frame_seen_.exchange(true)) {
    last_timestamp_us_ = SteadyNowNs() / 1000;
  } else {
    const int64_t duration_ms = static_cast<int64_t>(frame.size / 2) * 1000 /
                                frame.sample_rate / frame.channels;
    last_timestamp_us_ += duration_ms * 1000;
  }
  VaeAudioFrame stamped = frame;
  std::unique_ptr<NBRAudioUnit> unit = NBRAudioUnitFromFrame(stamped);
  unit->set_timestamp_us(last_timestamp_us_);
  receiver_->on_audio_unit(std::move(unit));
  receiver_->on_output_stream_id(stream ? stream->id() : -1);
  return 0;
}

// ------------------------------------------------------------- encoded tap

void NBRReceivedEncodedAudioTap::on_encoded_audio(
    std::unique_ptr<NBRBuffer> buffer) {
  if (buffer)
    receiver_->on_received_encoded_audio(*buffer);
}

// ------------------------------------------------------------- pipeline

NBRAudioReceivePipeline::NBRAudioReceivePipeline(
    NBRNodeFactoryRegistry* registry,
    NBRGlobalContext* context,
    const std::string& name,
    NBRMessageManager* message_manager,
    std::shared_ptr<NBRAudioReceivePipelineConfig> config)
    : NBRPipeline(registry, context, name, message_manager, config.get()),
      config_(std::move(config)) {
  const uint32_t id = config_->id();
  if (context) {
    subpipeline_ =
        context->find_audio_recv_subpipeline_context(static_cast<int32_t>(id));
  }
  {
    NBRPacketRecoverySettings settings;
    packet_recovery_ = create_node("PkRc", "packet_recovery", &settings);
  }
  NBRNode* previous = packet_recovery_;
  if (config_->encryption_type != 0) {
    NBRNetEncryptionSettings settings;
    settings.key = config_->encryption_key;
    settings.encryption_type = config_->encryption_type;
    settings.custom_handler = config_->custom_encryption_handler;
    settings.encrypt = false;
    NBRNode* decryption = create_node("NEncD", "net_encryption", &settings);
    if (decryption && previous)
      NBRNode::connect(previous, {}, decryption, {}, kLinkPush);
    previous = decryption;
  }
  {
    NBRAudioJitterBufferNodeSettings settings;
    settings.pipeline_id = id;
    settings.enable_jb_hold_in_dtx = config_->enable_jb_hold_in_dtx;
    jitter_buffer_ = create_node("NAJb", "audio_jitterbuffer", &settings);
    if (jitter_buffer_ && previous)
      NBRNode::connect(previous, {}, jitter_buffer_, {}, kLinkPush);
  }
  if (config_->mode == 2) {
    NBRAudioExtStreamOutputSettings settings;
    settings.pipeline_id = id;
    settings.audio_frame_receiver = config_->audio_frame_receiver;
    settings.proxy = config_->media_transport_proxy;
    NBRNode* output = create_node("AESO", "audio_ext_stream_output", &settings);
    if (output && jitter_buffer_)
      NBRNode::connect(jitter_buffer_, {}, output, {}, kLinkPull);
    // The output node hands the units to the proxy's encoded receiver: the
    // stream's audio frame receiver sees each of them there.
    if (config_->audio_frame_receiver && config_->media_transport_proxy) {
      received_tap_ = std::make_unique<NBRReceivedEncodedAudioTap>(
          config_->audio_frame_receiver);
      config_->media_transport_proxy->set_encoded_receiver(received_tap_.get());
    }
  } else {
    sink_ = std::make_unique<NBRAudioOutputStreamSink>(
        this, subpipeline_, config_->audio_frame_receiver);
    NBROutputPort* out =
        NBRCreateOutputPort(jitter_buffer_, NBRPipelineIdParams(id), kLinkPull);
    if (out)
      NBRPort::link(out, sink_->input_port());
    if (VexoAudioOutputStream* stream = config_->output_stream) {
      stream->set_stream_format(NBRAudioReceiveStreamFormat());
      const double volume = subpipeline_ ? subpipeline_->playout_volume : 1.0;
      stream->set_gain(static_cast<int32_t>(volume * 100));
      stream->set_output_stream_sink(sink_.get());
      stream->set_frame_observer(sink_.get());
    }
  }
  set_pipeline(this);
}

NBRAudioReceivePipeline::~NBRAudioReceivePipeline() {
  // The proxy's lock is held across each delivery: once the tap is out of
  // the slot no unit reaches it.
  if (received_tap_)
    config_->media_transport_proxy->set_encoded_receiver(nullptr);
  packet_recovery_ = nullptr;
  jitter_buffer_ = nullptr;
  if (config_->audio_engine && config_->output_stream)
    config_->audio_engine->destroy_output_stream(config_->output_stream);
  StopAndClearChildren();
  sink_.reset();
  config_.reset();
}

NBRMessageFilter NBRAudioReceivePipeline::OwnFilter() const {
  NBRMessageFilter filter = NBRMessageFilter::Create(kAudioReceiveMuteMessage);
  filter.add(kFieldPipelineId, NbrMessageValue::FromUint32(config_->id()));
  return filter;
}

int32_t NBRAudioReceivePipeline::on_message(const NBRMessage& message) {
  return message_handler(message) ? 1 : 0;
}

bool NBRAudioReceivePipeline::message_handler(const NBRMessage& message) {
  if (message.type() != kAudioReceiveMuteMessage)
    return false;
  std::optional<bool> value = message.fields().get_bool(kAudioReceiveMuteField);
  if (!value) {
    RTC_LOG(LS_WARNING) << "audio receive message 10 without field 13, id: "
                        << config_->id();
    return true;
  }
  if (config_->output_stream)
    config_->output_stream->set_value(kAudioReceiveMuteOption,
                                      VaeValue(*value));
  return true;
}

void NBRAudioReceivePipeline::release_input_port_by_pipeline_id(
    uint32_t pipeline_id) {
  NBRReleaseAllInputPorts(packet_recovery_, pipeline_id);
}

NBRInputPort* NBRAudioReceivePipeline::create_receive_input_port() {
  return NBRCreateInputPort(packet_recovery_,
                            NBRPipelineIdParams(config_->id()), kLinkPush);
}

bool NBRAudioReceivePipeline::link(NBRPipeline* /*other*/) {
  return true;
}

void NBRAudioReceivePipeline::unlink(NBRPipeline* /*other*/) {}

void NBRAudioReceivePipeline::prepare_ready() {
  subscribe(OwnFilter());
  if (config_->mode == 2)
    return;
  if (sink_)
    sink_->clear_first_frame();
  if (config_->output_stream)
    config_->output_stream->start_stream();
}

void NBRAudioReceivePipeline::release_null() {
  unsubscribe(OwnFilter());
  if (config_->mode == 2)
    return;
  if (config_->output_stream)
    config_->output_stream->stop_stream();
}

}  // namespace nbr
