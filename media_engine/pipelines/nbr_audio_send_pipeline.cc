#include "media_engine/pipelines/nbr_audio_send_pipeline.h"

#include <string.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/engine/not_available.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_parameters_adaptors.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"

namespace nbr {

namespace {

std::mutex& SelectorMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

NBRAudioCodecSelector& Selector() {
  static auto* selector = new NBRAudioCodecSelector;
  return *selector;
}

int32_t ValidCodecOr(int32_t codec, int32_t otherwise) {
  return codec >= 10000 && codec <= 10005 ? codec : otherwise;
}

int32_t ValidAacTransType(int32_t type) {
  return type >= 0 && type <= 4 ? type : 5;
}

bool ShouldLogAllocationFailure(uint32_t before) {
  if (before < 16)
    return true;
  if (before <= 32)
    return before % 16 == 0;
  return before % 32 == 0;
}

}  // namespace

void NBRSetAudioCodecSelector(NBRAudioCodecSelector selector) {
  std::lock_guard<std::mutex> lock(SelectorMutex());
  Selector() = std::move(selector);
}

void NBRInstallAudioCodecSelector() {
  NBRSetAudioCodecSelector([](NBRGlobalContext* context,
                              NBRAudioSendSubpipelineContext* send,
                              NBRNetworkContext* network) {
    if (!context || !send)
      return;
    if (!select_audio_codec(context->audio_send_settings(), send, network,
                            send->description_codecs)) {
      RTC_LOG(LS_ERROR) << "No vallid audio codec selected";
    }
  });
}

VaeAudioFormat NBRDesiredAudioFormat(const NBRAudioEncoderParams& params) {
  VaeAudioFormat format;
  format.sample_rate = params.enc_sample_rate;
  format.channel_num = params.enc_channel_num;
  format.alloc_bitrate_bps = params.target_bitrate;
  format.bitrate_bps = params.target_bitrate;
  format.frame_duration_ms = 20;
  format.aac_trans_type = ValidAacTransType(params.aac_trans_type);
  format.aac_aot = params.aac_aot;
  format.codec_type = ValidCodecOr(params.enc_codec_type, 0);
  format.dtx = params.dtx;
  return format;
}

// ----------------------------------------------------------------- sink

NBRAudioInputStreamSink::NBRAudioInputStreamSink(
    NBRAudioSendPipeline* pipeline,
    NBRAudioSendSubpipelineContext* subpipeline,
    NBRGlobalContext* global,
    NBRNetworkContext* network)
    : pipeline_(pipeline),
      subpipeline_(subpipeline),
      global_(global),
      network_(network),
      output_port_(nullptr, NBRPortParams{}) {
  output_port_.set_link_kind(kLinkPull);
  output_port_.set_active(true);
}

NBRAudioInputStreamSink::~NBRAudioInputStreamSink() = default;

int32_t NBRAudioInputStreamSink::on_push_audio_buffer(
    VexoAudioInputStream* stream,
    const VaeAudioBuffer& buffer) {
  if (!subpipeline_)
    return -1;
  NBRAudioEncoderParams& params = subpipeline_->audio_enc_params;
  const int32_t codec = ValidCodecOr(buffer.format.codec_type, 10006);

  if (codec != params.enc_codec_type ||
      buffer.format.channel_num != params.enc_channel_num ||
      buffer.format.sample_rate != params.enc_sample_rate) {
    const uint32_t before = rejected_.fetch_add(1);
    const VaeAudioFormat desired = NBRDesiredAudioFormat(params);
    if (before % 500 < 3) {
      RTC_LOG(LS_WARNING)
          << "on_push_audio_buffer. Codec_type: " << codec
          << ", subpipeline_ctx_->audio_enc_params.enc_codec_type: "
          << params.enc_codec_type
          << ", buf.format.channel_num: " << buffer.format.channel_num
          << ", subpipeline_ctx_->audio_enc_params.enc_channel_num: "
          << params.enc_channel_num
          << ", buf.format.sample_rate: " << buffer.format.sample_rate
          << ", subpipeline_ctx_->audio_enc_params.enc_sample_rate: "
          << params.enc_sample_rate
          << ", After get_desired_format. enc_channel_num = "
          << desired.channel_num << " codec_type = " << desired.codec_type
          << " sample_rate = " << desired.sample_rate
          << " alloc_bitrate_bps = " << desired.alloc_bitrate_bps
          << " bitrate_bps = " << desired.bitrate_bps
          << " aac_aot = " << desired.aac_aot
          << " aac_trans_type = " << desired.aac_trans_type;
    }
    if (stream)
      stream->update_stream_format(desired);
    RTC_LOG(LS_WARNING) << "frame forat dismatch, just return";
    return -1;
  }

  if (params.target_bitrate != 0 &&
      params.target_bitrate != buffer.format.bitrate_bps && stream) {
    VaeAudioFormat format = NBRDesiredAudioFormat(params);
    format.sample_rate = buffer.format.sample_rate;
    format.channel_num = buffer.format.channel_num;
    stream->update_stream_format(format);
  }

  if (buffer.format.dtx != params.dtx) {
    RTC_LOG(LS_INFO) << (params.dtx
                             ? "dtx state update, change to enable dtx"
                             : "dtx state update, change to disable dtx");
    if (stream)
      stream->update_stream_format(NBRDesiredAudioFormat(params));
  }

  auto memory =
      std::make_shared<NBRCpuMemory>(static_cast<uint64_t>(buffer.length));
  if (buffer.length > 0 && !memory->data()) {
    const uint32_t before = alloc_failures_.fetch_add(1);
    if (ShouldLogAllocationFailure(before))
      RTC_LOG(LS_ERROR) << "audio send pipeline out of memory";
    return -1;
  }
  if (buffer.length > 0 && buffer.payload)
    memcpy(memory->mutable_data(), buffer.payload, buffer.length);
  memory->set_size(buffer.length);

  std::unique_ptr<NBRBuffer> out = NBRBuffer::Create(kEncodedAudio);
  NBREncodedAudioInfo* info = out->encoded_audio_info();
  info->codec_id = codec;
  info->sample_rate = buffer.format.sample_rate;
  info->channels = buffer.format.channel_num;
  for (const auto& pair : buffer.value_pairs)
    info->parameters[pair.first] = pair.second;
  info->voice_flag = buffer.frame_flag_a;
  info->second_flag = buffer.frame_flag_b;
  // The engine's streams carry the frame's RTP timestamp (the encoder's
  // clock) in the frame value; the packetizer stamps the packet with it.
  info->rtp_timestamp = static_cast<uint32_t>(buffer.frame_value);
  info->text = buffer.text;
  info->config_octet = static_cast<uint8_t>(
      buffer.frame_mode >= 0 && buffer.frame_mode <= 4 ? buffer.frame_mode : 5);
  out->set_route_tag(buffer.route_tag);
  out->append_shared_memory(memory);
  out->set_side_data(aenc, static_cast<uint64_t>(buffer.extra_a));
  out->set_side_data(aCAP, static_cast<uint64_t>(buffer.extra_b));
  // The frame as it goes to the packetizer, for whoever outside the engine
  // watches the stream's encoded audio.
  if (NBRAudioFrameReceiver* receiver =
          pipeline_ ? pipeline_->config().audio_frame_receiver : nullptr)
    receiver->on_sent_encoded_audio(*out);
  // A refused push releases the buffer; the sink still accepted the frame.
  output_port_.push(out);

  // The loss the far end's receiver reports give becomes the encoder's
  // expected loss (option 10009), so that its in-band FEC follows the link:
  // Opus codes none while it expects no loss. Reports swing from one
  // interval to the next (resent packets count as received), so the highest
  // report is held for kHeldLossFrames frames before a lower one replaces
  // it. A loss rate the parameters fix is kept as it is.
  if (stream && params.packet_loss_rate < 0) {
    const int32_t reported = static_cast<int32_t>(
        std::min<uint32_t>(subpipeline_->loss_percent.load(), 100));
    if (reported >= held_loss_ || ++frames_since_held_ >= kHeldLossFrames) {
      held_loss_ = reported;
      frames_since_held_ = 0;
    }
    if (held_loss_ != written_loss_) {
      written_loss_ = held_loss_;
      stream->set_value(10009, VaeValue(written_loss_));
    }
  }

  if (subpipeline_->codec_fallback.exchange(false)) {
    RTC_LOG(LS_INFO) << "audio codec need to fallback by message from config "
                        "server";
    NBRAudioCodecSelector selector;
    {
      std::lock_guard<std::mutex> lock(SelectorMutex());
      selector = Selector();
    }
    if (selector)
      selector(global_, subpipeline_, network_);
    else
      vexo::NotAvailableVoid("audio send pipeline", "select_audio_codec");
  }
  (void)pipeline_;
  return 0;
}

// ------------------------------------------------------------- sent tap

int32_t NBRSentEncodedAudioTap::push(std::unique_ptr<NBRBuffer> buffer) {
  if (!buffer)
    return node_->push(std::move(buffer));
  // The node stamps and sends the unit on; the receiver sees a copy that
  // shares its blocks once the node took it.
  std::unique_ptr<NBRBuffer> seen = buffer->Clone();
  const NBREncodedAudioInfo* info = buffer->encoded_audio_info();
  NBREncodedAudioInfo* seen_info = seen ? seen->encoded_audio_info() : nullptr;
  if (info && seen_info)
    *seen_info = *info;
  const int32_t result = node_->push(std::move(buffer));
  if (result == 0 && seen && seen_info)
    receiver_->on_sent_encoded_audio(*seen);
  return result;
}

// ------------------------------------------------------------- pipeline

NBRAudioSendPipeline::NBRAudioSendPipeline(
    NBRNodeFactoryRegistry* registry,
    NBRGlobalContext* context,
    const std::string& name,
    NBRMessageManager* message_manager,
    std::shared_ptr<NBRAudioSendPipelineConfig> config)
    : NBRPipeline(registry, context, name, message_manager, config.get()),
      config_(std::move(config)) {
  const uint32_t id = config_->id();
  input_stream_ = config_->input_stream;
  if (context) {
    subpipeline_ =
        context->find_audio_send_subpipeline_context(static_cast<int32_t>(id));
    network_ = context->find_network_context(id);
  }

  {
    NBRPacketPacketizerSettings settings;
    settings.stream_index = 0;
    packetizer_ = create_node("NPP", "packet_packetizer", &settings);
  }
  if (config_->mode == 2) {
    NBRAudioExtStreamInputSettings settings;
    settings.external_source = config_->external_source;
    NBRNode* input = create_node("AESI", "audio_ext_stream_input", &settings);
    if (input) {
      input->set_pipeline(this);
      if (packetizer_)
        NBRNode::connect(input, {}, packetizer_, {}, kLinkPush);
      // The node put itself into the slot; the tap goes in front of it.
      auto* push_sink = dynamic_cast<NBREncodedAudioPushSink*>(input);
      if (push_sink && config_->audio_frame_receiver &&
          config_->external_source) {
        sent_tap_ = std::make_unique<NBRSentEncodedAudioTap>(
            push_sink, config_->audio_frame_receiver);
        config_->external_source->set_receiver(sent_tap_.get());
      }
    }
  } else {
    sink_ = std::make_unique<NBRAudioInputStreamSink>(this, subpipeline_,
                                                      context, network_);
    NBRInputPort* in =
        NBRCreateInputPort(packetizer_, NBRPipelineIdParams(id), kLinkPush);
    if (in)
      NBRPort::link(sink_->output_port(), in);
    if (input_stream_)
      ConfigureInputStream();
  }
  NBRNode* previous = packetizer_;
  if (config_->encryption_type != 0) {
    NBRNetEncryptionSettings settings;
    settings.key = config_->encryption_key;
    settings.encryption_type = config_->encryption_type;
    settings.custom_handler = config_->custom_encryption_handler;
    settings.encrypt = true;
    NBRNode* encryption = create_node("NEnc", "net_encryption", &settings);
    if (encryption && previous)
      NBRNode::connect(previous, {}, encryption, {}, kLinkPush);
    previous = encryption;
  }
  fec_generator_ = create_node("NFG", "net_fec_generator", nullptr);
  if (fec_generator_ && previous)
    NBRNode::connect(previous, {}, fec_generator_, {}, kLinkPush);
  set_pipeline(this);
}

NBRAudioSendPipeline::~NBRAudioSendPipeline() {
  packetizer_ = nullptr;
  fec_generator_ = nullptr;
  sink_.reset();
  input_stream_.reset();
  StopAndClearChildren();
  config_.reset();
}

void NBRAudioSendPipeline::ConfigureInputStream() {
  NBRGlobalContext* global = context();
  NBRAudioEncoderParams defaults;
  const NBRAudioEncoderParams& params =
      subpipeline_ ? subpipeline_->audio_enc_params : defaults;
  VexoAudioInputStream* stream = input_stream_.get();
  stream->set_value(10007, VaeValue(params.dtx));
  stream->set_value(10008, VaeValue(params.use_fec));
  stream->set_value(
      10014, VaeValue(global ? global->reserved_configuration_flag : false));
  stream->set_value(10015, VaeValue(params.input_option_10015));
  if (params.packet_loss_rate >= 0)
    stream->set_value(10009, VaeValue(params.packet_loss_rate));
  if (config_->screen) {
    stream->set_value(10003, VaeValue(false));
    stream->set_value(10004, VaeValue(true));
    stream->set_value(10001, VaeValue(false));
    stream->set_value(10017, VaeValue(true));
  } else {
    stream->set_value(10003, VaeValue(true));
    stream->set_value(10004, VaeValue(!config_->mline));
    stream->set_value(10001, VaeValue(true));
    stream->set_value(10017, VaeValue(false));
  }
  stream->set_mute(params.mute);
  stream->update_stream_format(NBRDesiredAudioFormat(params));
  RTC_LOG(LS_INFO) << "create audio send, mline: " << config_->mline
                   << ", is screen: " << config_->screen
                   << ", use dtx: " << params.dtx
                   << ", use fec: " << params.use_fec
                   << ", set loss rate: " << params.packet_loss_rate
                   << ", is external input:" << config_->external_input;
}

void NBRAudioSendPipeline::release_output_port_by_pipeline_id(
    uint32_t pipeline_id) {
  NBRReleaseAllOutputPorts(fec_generator_, pipeline_id);
}

bool NBRAudioSendPipeline::link(NBRPipeline* other) {
  auto* transport = dynamic_cast<NBRNetTransportPipeline*>(other);
  if (!transport || other->pipeline_type() != kPipelineTypeNetTransport)
    return false;
  if (!fec_generator_) {
    RTC_LOG(LS_ERROR) << "audio send pipeline has no FEC generator, id: "
                      << config_->id();
    return false;
  }
  NBROutputPort* out = NBRCreateOutputPort(
      fec_generator_, NBRPipelineIdParams(config_->id()), kLinkPush);
  NBRInputPort* in = transport->add_send_stream(*config_);
  if (!out || !in) {
    NBRReleaseAllOutputPorts(fec_generator_, config_->id());
    if (in)
      transport->remove_send_stream(config_->id());
    return false;
  }
  NBRPort::link(out, in);
  return true;
}

void NBRAudioSendPipeline::unlink(NBRPipeline* other) {
  set_state(kNull);
  auto* transport = dynamic_cast<NBRNetTransportPipeline*>(other);
  if (!transport)
    return;
  NBRReleaseAllOutputPorts(fec_generator_, config_->id());
  transport->remove_send_stream(config_->id());
}

void NBRAudioSendPipeline::prepare_ready() {
  if (config_->mode == 2 || !input_stream_)
    return;
  input_stream_->set_input_stream_sink(sink_.get());
  if ((!config_->external_input && !config_->screen) ||
      (config_->screen && config_->mline)) {
    input_stream_->start_stream();
  }
}

void NBRAudioSendPipeline::release_null() {
  if (config_->mode == 2 || !input_stream_)
    return;
  if (!config_->external_input || (config_->screen && config_->mline))
    input_stream_->stop_stream();
  input_stream_->set_input_stream_sink(nullptr);
}

}  // namespace nbr
