/*
 * NBRVideoExtStreamTeeNode: sits before the decode node of a receive
 * pipeline whose remote encoded video is also wanted by the application.
 * When the decode node (on output port 1) pulls, the tee pulls upstream,
 * pushes a copy of the unit to the push sink node (output port 0) and gives
 * the unit itself to the decode node.
 */
#ifndef MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_EXT_STREAM_TEE_NODE_H_
#define MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_EXT_STREAM_TEE_NODE_H_

#include <stdint.h>

#include <memory>

#include "media_engine/ext_stream/encoded_sink_adaptor.h"
#include "media_engine/framework/nbr_node.h"

namespace nbr {

class NBRVideoExtStreamTeeNode : public NBRNode {
 public:
  NBRVideoExtStreamTeeNode(NBRNodeFactory* factory,
                           const NBRVideoExtStreamSinkNodeConfig& config);
  ~NBRVideoExtStreamTeeNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  // 1001 not playing, without adaptor or with fewer than two output ports;
  // 1003 nothing pulled; otherwise the upstream pull's result.
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;

 private:
  EncodedSinkAdaptor* const adaptor_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_EXT_STREAM_TEE_NODE_H_
