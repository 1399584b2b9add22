/*
 * NBRVideoOutputPipeline (type 9): the tail of a subscribed video track. It
 * holds the render node "VRen" (output kinds 1 and 3) that the video decode
 * pipeline of the same track links to. Runs on the caller's thread.
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_VIDEO_OUTPUT_PIPELINE_H_
#define MEDIA_ENGINE_PIPELINES_NBR_VIDEO_OUTPUT_PIPELINE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"

namespace nbr {

class NBRVideoOutputPipeline : public NBRPipeline {
 public:
  NBRVideoOutputPipeline(NBRNodeFactoryRegistry* registry,
                         NBRGlobalContext* context,
                         const std::string& name,
                         NBRMessageManager* message_manager,
                         std::shared_ptr<NBRVideoOutputPipelineConfig> config);
  ~NBRVideoOutputPipeline() override;

  // The decode pipeline makes the connection: true, nothing done.
  bool link(NBRPipeline* other) override;
  void unlink(NBRPipeline* other) override;

  // A new input port {0: decode pipeline id} on the render node, as a
  // one-element list; empty without a render node.
  std::vector<NBRInputPort*> input_port_for(uint32_t decode_pipeline_id);
  // Releases the render node's input ports of that decode pipeline id.
  void release_input_ports_for(uint32_t decode_pipeline_id);

  NBRNode* render_node() const { return render_; }
  int32_t output_kind() const { return output_kind_; }

 private:
  int32_t output_kind_ = 0;
  NBRNode* render_ = nullptr;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PIPELINES_NBR_VIDEO_OUTPUT_PIPELINE_H_
