// The node factory of the video decode node, registered by the media engine
// under "video_decode".
#ifndef VIDEO_NODES_NBR_VIDEO_DECODE_NODE_FACTORY_H_
#define VIDEO_NODES_NBR_VIDEO_DECODE_NODE_FACTORY_H_

#include <memory>

#include "media_engine/framework/nbr_composite_node.h"

namespace nbr {

class NBRVideoDecodeNodeFactory : public NBRNodeFactory {
 public:
  // The argument is an NBRVideoDecodeNodeSettings record (or null): the node
  // name, the pipeline id and an optional shared decoder factory (an
  // NBRVideoDecoderFactoryInterface).
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // VIDEO_NODES_NBR_VIDEO_DECODE_NODE_FACTORY_H_
