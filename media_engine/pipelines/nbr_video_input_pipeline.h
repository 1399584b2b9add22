/*
 * NBRVideoInputPipeline (type 6): the head of a published video track: the
 * video input node "VInp" and/or an external-stream source node, by input
 * kind (1 "VInp", 2 "VeSSc", 3 "VeSScMS", 4 "VInp" and "VeSScSS"). Its
 * output ports are made on demand for the video encode pipeline of the same
 * track. An external input (source type 3) without a capture source of its
 * own gets a relay source from the pipeline. Runs on the caller's thread.
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_VIDEO_INPUT_PIPELINE_H_
#define MEDIA_ENGINE_PIPELINES_NBR_VIDEO_INPUT_PIPELINE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"

namespace nbr {

class NBRVideoRelaySource;

class NBRVideoInputPipeline : public NBRPipeline {
 public:
  NBRVideoInputPipeline(NBRNodeFactoryRegistry* registry,
                        NBRGlobalContext* context,
                        const std::string& name,
                        NBRMessageManager* message_manager,
                        std::shared_ptr<NBRVideoInputPipelineConfig> config);
  ~NBRVideoInputPipeline() override;

  // Accepts only a video encode pipeline; pairs port i with port i when
  // both sides offer the same number of ports, else logs and answers false.
  bool link(NBRPipeline* other) override;
  void unlink(NBRPipeline* other) override;

  std::vector<NBROutputPort*> output_ports_for(uint32_t downstream_id);

  NBRNode* video_input() const { return video_input_; }
  // The relay source that feeds the input node of an external input made
  // without a capture source; null otherwise.
  NBRVideoRelaySource* relay_source() const { return relay_source_.get(); }
  NBRNode* external_source() const { return external_source_; }
  int32_t input_kind() const { return input_kind_; }

 private:
  void ReleaseOutputPorts(uint32_t downstream_id);

  int32_t input_kind_ = 0;
  int32_t stream_count_ = 0;
  NBRNode* external_source_ = nullptr;
  NBRNode* video_input_ = nullptr;
  std::unique_ptr<NBRVideoRelaySource> relay_source_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PIPELINES_NBR_VIDEO_INPUT_PIPELINE_H_
