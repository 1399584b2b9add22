/*
 * NBRVideoTee: hands each pushed buffer to all of its output ports. Every
 * port but the last gets a copy (a shallow frame copy sharing the pixel
 * memory; other buffers share their blocks) and the last port gets the
 * buffer itself. Answers 1001 when not playing and 1003 without output
 * ports; otherwise the last port's answer. NBRVideoMetricTeeNode is the tee
 * in front of a stream's encoder and metric node.
 */
#ifndef MEDIA_ENGINE_NBR_VIDEO_TEE_H_
#define MEDIA_ENGINE_NBR_VIDEO_TEE_H_

#include <stdint.h>

#include <memory>

#include "media_engine/nbr_node.h"

namespace nbr {

constexpr int32_t kTeeNoOutputPorts = 1003;

class NBRVideoTee : public NBRNode {
 public:
  NBRVideoTee() = default;

  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
};

class NBRVideoMetricTeeNode : public NBRVideoTee {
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
