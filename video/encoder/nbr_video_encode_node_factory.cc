#include "video/encoder/nbr_video_encode_node_factory.h"

#include "video/encoder/nbr_video_encoder_factory.h"

namespace nbr {

std::vector<uint32_t> GetSupportedVideoEncoderConfigs() {
  NBRVideoEncoderFactory factory;
  return factory.supported_formats();
}

}  // namespace nbr
