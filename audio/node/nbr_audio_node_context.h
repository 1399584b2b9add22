/*
 * How an audio node reaches the audio engine's context record: the engine's
 * pipelines carry it (they implement AudioPipelineContextSource) and
 * NodeCompositeContext returns it for the pipeline a node belongs to. The
 * nodes read and write the record without a lock.
 */
#ifndef AUDIO_NODE_NBR_AUDIO_NODE_CONTEXT_H_
#define AUDIO_NODE_NBR_AUDIO_NODE_CONTEXT_H_

#include "audio/engine/vae_audio_context.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace nbr {

using vexo::AudioPipelineContext;

// Implemented by the audio engine's pipelines next to NBRPipeline.
class AudioPipelineContextSource {
 public:
  virtual ~AudioPipelineContextSource() = default;
  virtual AudioPipelineContext* audio_pipeline_context() const = 0;
};

// The audio engine's context record of `pipeline`, or null when there is no
// pipeline or the pipeline carries none.
AudioPipelineContext* NodeCompositeContext(const NBRPipeline* pipeline);

}  // namespace nbr

#endif  // AUDIO_NODE_NBR_AUDIO_NODE_CONTEXT_H_
