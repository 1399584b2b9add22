/*
 * NBRVideoMetricTeeNode: the video tee in front of a stream's encoder and
 * metric node.
 */
#ifndef MEDIA_ENGINE_NBR_VIDEO_TEE_H_
#define MEDIA_ENGINE_NBR_VIDEO_TEE_H_

#include <stdint.h>

#include <memory>

#include "video/nbr_video_tee_node.h"

namespace nbr {

class NBRVideoMetricTeeNode : public NBRVideoTeeNode {
 public:
  NBRVideoMetricTeeNode(uint32_t pipeline_id, uint32_t stream_index)
      : pipeline_id_(pipeline_id), stream_index_(stream_index) {}
  uint32_t metric_pipeline_id() const { return pipeline_id_; }
  uint32_t stream_index() const { return stream_index_; }

 private:
  const uint32_t pipeline_id_;
  const uint32_t stream_index_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_VIDEO_TEE_H_
