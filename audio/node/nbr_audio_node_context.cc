#include "audio/node/nbr_audio_node_context.h"

namespace nbr {

AudioPipelineContext* NodeCompositeContext(const NBRPipeline* pipeline) {
  const auto* source =
      dynamic_cast<const AudioPipelineContextSource*>(pipeline);
  return source != nullptr ? source->audio_pipeline_context() : nullptr;
}

}  // namespace nbr
