#include "media_engine/pipelines/nbr_video_input_pipeline.h"

#include "base/rtc/logging.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/pipelines/nbr_video_encode_pipeline.h"
#include "media_engine/video/nbr_video_input_node.h"
#include "media_engine/video/nbr_video_source_proxy.h"

namespace nbr {

NBRVideoInputPipeline::NBRVideoInputPipeline(
    NBRNodeFactoryRegistry* registry,
    NBRGlobalContext* context,
    const std::string& name,
    NBRMessageManager* message_manager,
    std::shared_ptr<NBRVideoInputPipelineConfig> config)
    : NBRPipeline(registry, context, name, message_manager, config.get()),
      input_kind_(config->input_kind),
      stream_count_(config->stream_count) {
  const uint32_t id = config->id();
  if (input_kind_ >= 1 && input_kind_ <= 4) {
    if (input_kind_ == 1 || input_kind_ == 4) {
      VideoInputNodeParams params;
      params.source_kind = config->source_type;
      params.external_value =
          config->external_frame_source
              ? config->external_frame_source
              : (config->shared_source ? config->shared_source->frame_holder
                                       : nullptr);
      params.external_source = config->capture_source;
      if (params.source_kind == kVideoInputExternal &&
          !params.external_source) {
        relay_source_ = std::make_unique<NBRVideoRelaySource>();
        params.external_source = relay_source_.get();
      }
      video_input_ =
          create_node(NBRNodeName("VInp", id), "video_input", &params);
    }
    NBRVideoExtStreamSettings settings;
    settings.pipeline_id = id;
    settings.external_stream = config->external_stream_source;
    const char* tag = input_kind_ == 2   ? "VeSSc"
                      : input_kind_ == 3 ? "VeSScMS"
                      : input_kind_ == 4 ? "VeSScSS"
                                         : nullptr;
    if (tag) {
      external_source_ = create_node(NBRNodeName(tag, id),
                                     "video_ext_stream_source", &settings);
    }
  }
  set_pipeline(this);
}

NBRVideoInputPipeline::~NBRVideoInputPipeline() {
  // The input node deregisters from the relay source as it goes: it must go
  // before the relay does.
  if (video_input_ && relay_source_) {
    video_input_->set_state(kNull);
    remove_node(video_input_);
  }
  video_input_ = nullptr;
  external_source_ = nullptr;
}

std::vector<NBROutputPort*> NBRVideoInputPipeline::output_ports_for(
    uint32_t downstream_id) {
  std::vector<NBROutputPort*> ports;
  auto add = [&](NBRNode* node) {
    if (NBROutputPort* port = NBRCreateOutputPort(
            node, NBRPipelineIdParams(downstream_id), kLinkPush)) {
      ports.push_back(port);
    }
  };
  switch (input_kind_) {
    case 1:
      add(video_input_);
      break;
    case 2:
      add(external_source_);
      break;
    case 4:
      add(video_input_);
      for (int32_t i = 0; i < stream_count_; ++i)
        add(external_source_);
      break;
    case 3:
      for (int32_t i = 0; i < stream_count_; ++i)
        add(external_source_);
      break;
    default:
      break;
  }
  return ports;
}

void NBRVideoInputPipeline::ReleaseOutputPorts(uint32_t downstream_id) {
  NBRReleaseAllOutputPorts(video_input_, downstream_id);
  NBRReleaseAllOutputPorts(external_source_, downstream_id);
}

bool NBRVideoInputPipeline::link(NBRPipeline* other) {
  auto* encode = dynamic_cast<NBRVideoEncodePipeline*>(other);
  if (!encode || other->pipeline_type() != kPipelineTypeVideoEncode)
    return false;
  const uint32_t encode_id = static_cast<uint32_t>(other->pipeline_id());
  const uint32_t own_id = static_cast<uint32_t>(pipeline_id());
  std::vector<NBROutputPort*> outs = output_ports_for(encode_id);
  std::vector<NBRInputPort*> ins = encode->input_ports_for(own_id);
  if (outs.size() != ins.size()) {
    RTC_LOG(LS_ERROR) << "port size not match, pipeline id: " << own_id
                      << ", output_port size: " << outs.size()
                      << ", input_port size: " << ins.size();
    ReleaseOutputPorts(encode_id);
    encode->release_input_ports_for(own_id);
    return false;
  }
  for (size_t i = 0; i < outs.size(); ++i)
    NBRPort::link(outs[i], ins[i]);
  return true;
}

void NBRVideoInputPipeline::unlink(NBRPipeline* other) {
  auto* encode = dynamic_cast<NBRVideoEncodePipeline*>(other);
  if (!encode || other->pipeline_type() != kPipelineTypeVideoEncode)
    return;
  ReleaseOutputPorts(static_cast<uint32_t>(other->pipeline_id()));
  encode->release_input_ports_for(static_cast<uint32_t>(pipeline_id()));
}

}  // namespace nbr
