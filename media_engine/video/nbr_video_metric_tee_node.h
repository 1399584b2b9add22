/*
 * NBRVideoMetricTeeNode: stands in front of the encoder of one layer of a
 * send stream. While the layer's quality metric runs it hands every raw
 * frame to the encoder (output port 0) and, as the PSNR reference, to the
 * metric node (output port 1); otherwise frames go to the encoder only. It
 * starts the metric when it becomes ready (setting the send context's
 * metric flag) and ends it once the configured duration has passed.
 *
 * Runs on the pushing thread.
 */
#ifndef MEDIA_ENGINE_VIDEO_NBR_VIDEO_METRIC_TEE_NODE_H_
#define MEDIA_ENGINE_VIDEO_NBR_VIDEO_METRIC_TEE_NODE_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>

#include "media_engine/framework/nbr_node.h"
#include "media_engine/video_frame/nbr_frame_pool.h"

namespace nbr {

class NBRGlobalContext;
class NBRVideoSendSubpipelineContext;
struct NBRVideoSettings;

class NBRVideoMetricTeeNode : public NBRNode {
 public:
  NBRVideoMetricTeeNode(uint32_t pipeline_id, uint32_t layer_index);
  ~NBRVideoMetricTeeNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  uint32_t metric_pipeline_id() const { return pipeline_id_; }
  uint32_t stream_index() const { return layer_index_; }
  // Metric duration in seconds, set when the node becomes ready.
  int32_t duration_s() const { return duration_s_; }

  // Seam: the steady clock in milliseconds.
  void set_clock_for_testing(std::function<int64_t()> now_ms) {
    now_ms_ = std::move(now_ms);
  }

 private:
  bool LayerIn(uint32_t bits) const;

  const uint32_t pipeline_id_;
  const uint32_t layer_index_;
  NBRGlobalContext* global_context_ = nullptr;
  NBRVideoSettings* video_settings_ = nullptr;
  NBRVideoSendSubpipelineContext* send_context_ = nullptr;
  int32_t duration_s_ = 10;
  int64_t start_ms_ = 0;
  std::unique_ptr<NBRFramePool> conversion_pool_;
  std::atomic<int32_t> node_state_{kNull};
  std::function<int64_t()> now_ms_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VIDEO_METRIC_TEE_NODE_H_
