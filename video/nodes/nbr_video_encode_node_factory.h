// The node factory of the "video_encode" kind: the full encode node, or the
// empty encode node for streams whose frames arrive already encoded (the
// pass-through flag of the creation parameters).
#ifndef VIDEO_NODES_NBR_VIDEO_ENCODE_NODE_FACTORY_H_
#define VIDEO_NODES_NBR_VIDEO_ENCODE_NODE_FACTORY_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "media_engine/framework/nbr_node_interfaces.h"
#include "video/encoder/nbr_video_encode_node_factory.h"

namespace nbr {

class NBRVideoEncodeNodeFactory : public NBRCodecListNodeFactory {
 public:
  ~NBRVideoEncodeNodeFactory() override = default;
  // `argument`: NBRVideoEncodeNodeSettings (defaults when null).
  std::unique_ptr<NBRNode> create(void* argument) override;
  // GetSupportedVideoEncoderConfigs().
  std::vector<uint32_t> supported_codecs() const override;
};

}  // namespace nbr

#endif  // VIDEO_NODES_NBR_VIDEO_ENCODE_NODE_FACTORY_H_
