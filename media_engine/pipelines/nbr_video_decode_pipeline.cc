#include "media_engine/pipelines/nbr_video_decode_pipeline.h"

#include <map>
#include <utility>
#include <vector>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_node_interfaces.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/pipelines/nbr_video_output_pipeline.h"
#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"

namespace nbr {

int32_t NBRVideoCodecTypeForName(const std::string& name) {
  if (name == "H264")
    return 3;
  if (name == "VexoVC1" || name == "H265")
    return 4;
  return 0;
}

NBRVideoDecodePipeline::NBRVideoDecodePipeline(
    NBRNodeFactoryRegistry* registry,
    NBRGlobalContext* context,
    const std::string& name,
    NBRMessageManager* message_manager,
    std::shared_ptr<NBRVideoDecodePipelineConfig> config)
    : NBRPipeline(registry, context, name, message_manager, config.get()),
      config_(std::move(config)),
      mode_(config_->mode) {
  const uint32_t id = config_->id();
  NBRVideoRecvSubpipelineContext* subpipeline =
      context ? context->find_video_recv_subpipeline_context(
                    static_cast<int32_t>(id))
              : nullptr;
  if (subpipeline)
    subpipeline->receive_context = config_->receive_context;

  {
    NBRPacketRecoverySettings settings;
    packet_recovery_ = create_node("PkRc", "packet_recovery", &settings);
  }
  NBRNode* jitter_buffer = nullptr;
  {
    VideoJitterBufferParams settings;
    settings.sync_audio_pipeline_id =
        static_cast<uint32_t>(config_->av_sync_audio_pipeline_id);
    jitter_buffer = create_node("NVJb", "video_jitterbuffer", &settings);
    if (packet_recovery_ && jitter_buffer)
      NBRNode::connect(packet_recovery_, {}, jitter_buffer, {}, kLinkPush);
  }
  if (auto* jb = dynamic_cast<NBRNetVideoJitterBufferNode*>(jitter_buffer)) {
    if (subpipeline) {
      for (const NBRVideoRecvCodec& codec : subpipeline->codec_list) {
        std::map<std::string, std::string> params;
        for (const auto& pair : codec.parameters)
          params.emplace(pair.first, pair.second);  // first value wins
        jb->register_payload_type(codec.payload_type,
                                  NBRVideoCodecTypeForName(codec.name), params);
      }
    }
  }

  if (mode_ == 2) {
    NBRVideoExtStreamSettings settings;
    settings.pipeline_id = id;
    settings.external_stream = config_->external_stream;
    NBRNode* sink = create_node("VeSSi", "video_ext_stream_sink", &settings);
    if (jitter_buffer && sink)
      NBRNode::connect(jitter_buffer, {}, sink, {}, kLinkPull);
    set_pipeline(this);
    return;
  }

  NBRNode* previous = jitter_buffer;
  if (config_->encryption_type != 0) {
    NBRNetEncryptionSettings settings;
    settings.key = config_->encryption_key;
    settings.encryption_type = config_->encryption_type;
    settings.custom_handler = config_->custom_encryption_handler;
    settings.encrypt = false;
    NBRNode* decryption = create_node("NEncD", "net_encryption", &settings);
    if (previous && decryption)
      NBRNode::connect(previous, {}, decryption, {}, kLinkPull);
    previous = decryption;
  }
  if (mode_ == 3) {
    NBRVideoExtStreamSettings settings;
    settings.pipeline_id = id;
    settings.external_stream = config_->external_stream;
    NBRNode* tee = create_node("VeST", "video_ext_stream_tee", &settings);
    NBRNode* push_sink =
        create_node("VeSPS", "video_ext_stream_push_sink", &settings);
    if (previous && tee)
      NBRNode::connect(previous, {}, tee, {}, kLinkPull);
    if (tee && push_sink)
      NBRNode::connect(tee, {}, push_sink, {}, kLinkPush);
    previous = tee;
  }
  {
    NBRVideoDecodeNodeSettings settings;
    settings.name = "VDec";
    settings.pipeline_id = id;
    decoder_ = create_node("VDec", "video_decode", &settings);
    if (previous && decoder_)
      NBRNode::connect(previous, {}, decoder_, {}, kLinkPull);
  }
  set_pipeline(this);
}

NBRVideoDecodePipeline::~NBRVideoDecodePipeline() {
  decoder_ = nullptr;
  packet_recovery_ = nullptr;
  StopAndClearChildren();
  config_.reset();
}

void NBRVideoDecodePipeline::release_input_port_by_pipeline_id(
    uint32_t pipeline_id) {
  NBRReleaseAllInputPorts(packet_recovery_, pipeline_id);
}

NBRInputPort* NBRVideoDecodePipeline::create_receive_input_port() {
  return NBRCreateInputPort(packet_recovery_,
                            NBRPipelineIdParams(config_->id()), kLinkPush);
}

bool NBRVideoDecodePipeline::link(NBRPipeline* other) {
  auto* output = dynamic_cast<NBRVideoOutputPipeline*>(other);
  if (!output || other->pipeline_type() != kPipelineTypeVideoOutput)
    return false;
  const uint32_t output_id = static_cast<uint32_t>(other->pipeline_id());
  std::vector<NBROutputPort*> outs;
  if (decoder_) {
    outs.push_back(NBRCreateOutputPort(decoder_, NBRPipelineIdParams(output_id),
                                       kLinkPush));
  }
  std::vector<NBRInputPort*> ins = output->input_port_for(config_->id());
  if (outs.size() != ins.size()) {
    RTC_LOG(LS_ERROR) << "port size not match, pipeline id: " << config_->id()
                      << ", output_port size: " << outs.size()
                      << ", input_port size: " << ins.size();
    // Nothing stays behind of a refused link.
    NBRReleaseAllOutputPorts(decoder_, output_id);
    output->release_input_ports_for(config_->id());
    return false;
  }
  if ((mode_ == 1 || mode_ == 3) && !outs.empty())
    NBRPort::link(outs.front(), ins.front());
  return true;
}

void NBRVideoDecodePipeline::unlink(NBRPipeline* other) {
  set_state(kNull);
  auto* output = dynamic_cast<NBRVideoOutputPipeline*>(other);
  if (!output || other->pipeline_type() != kPipelineTypeVideoOutput)
    return;
  NBRReleaseAllOutputPorts(decoder_,
                           static_cast<uint32_t>(other->pipeline_id()));
  // The output side's ports of this stream go too; no new port is made.
  output->release_input_ports_for(config_->id());
}

void NBRVideoDecodePipeline::set_decoder_surface(void* surface) {
  if (auto* ops = dynamic_cast<NBRDecoderSurfaceOps*>(decoder_))
    ops->set_surface(surface);
}

}  // namespace nbr
