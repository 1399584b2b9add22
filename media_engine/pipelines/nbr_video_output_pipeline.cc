#include "media_engine/pipelines/nbr_video_output_pipeline.h"

#include "media_engine/pipelines/nbr_pipeline_node_settings.h"

namespace nbr {

NBRVideoOutputPipeline::NBRVideoOutputPipeline(
    NBRNodeFactoryRegistry* registry,
    NBRGlobalContext* context,
    const std::string& name,
    NBRMessageManager* message_manager,
    std::shared_ptr<NBRVideoOutputPipelineConfig> config)
    : NBRPipeline(registry, context, name, message_manager, config.get()),
      output_kind_(config->output_kind) {
  if (output_kind_ == 1 || output_kind_ == 3) {
    NBRVideoRenderNodeSettings settings;
    settings.pipeline_id = config->id();
    settings.render_target = config->render_target.get();
    render_ = create_node("VRen", "video_render", &settings);
  }
  set_pipeline(this);
}

NBRVideoOutputPipeline::~NBRVideoOutputPipeline() {
  render_ = nullptr;
}

bool NBRVideoOutputPipeline::link(NBRPipeline* /*other*/) {
  return true;
}

void NBRVideoOutputPipeline::unlink(NBRPipeline* /*other*/) {}

std::vector<NBRInputPort*> NBRVideoOutputPipeline::input_port_for(
    uint32_t decode_pipeline_id) {
  std::vector<NBRInputPort*> ports;
  if (render_) {
    ports.push_back(NBRCreateInputPort(
        render_, NBRPipelineIdParams(decode_pipeline_id), kLinkPush));
  }
  return ports;
}

void NBRVideoOutputPipeline::release_input_ports_for(
    uint32_t decode_pipeline_id) {
  NBRReleaseAllInputPorts(render_, decode_pipeline_id);
}

}  // namespace nbr
