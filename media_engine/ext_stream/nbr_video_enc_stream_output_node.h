/*
 * NBRVideoEncStreamOutputNode: takes the local encoder's output of one
 * layer and, while the application has the local encoded-video callback on,
 * hands private copies to it through the stream's media transport internal
 * proxy. Layer 0 starts handing units over with the first key frame after
 * the callback was switched on.
 *
 * Pushes are serialised by the node's mutex; the stopped flag is atomic.
 */
#ifndef MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_ENC_STREAM_OUTPUT_NODE_H_
#define MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_ENC_STREAM_OUTPUT_NODE_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "media_engine/ext_stream/nbr_media_transport_internal_proxy.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"

namespace nbr {

class NBRGlobalContext;
class NBRSubPipelineStatistics;

class NBRVideoEncStreamOutputNode : public NBRNode {
 public:
  // `settings.media_transport_proxy` is an NBRMediaTransportInternalProxy.
  NBRVideoEncStreamOutputNode(NBRNodeFactory* factory,
                              const NBRVideoEncStreamOutputSettings& settings);
  ~NBRVideoEncStreamOutputNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  // 1004 no port or unit, 1001 not playing or no records, else 0.
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  bool stopped() const { return stopped_.load(); }

 private:
  NBRMediaTransportInternalProxy* const proxy_;
  std::atomic<bool> stopped_{true};
  const uint32_t pipeline_id_;
  NBRGlobalContext* const global_context_;
  NBRSubPipelineStatistics* statistics_ = nullptr;
  const uint32_t layer_index_;
  bool key_frame_seen_ = false;
  std::mutex mutex_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_ENC_STREAM_OUTPUT_NODE_H_
