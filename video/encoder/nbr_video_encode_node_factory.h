// What the send side can encode: the codec configuration words (see
// nbr_video_encoder_factory.h) that the encoders of this build serve, for the
// media engine and video quality control.
#ifndef VIDEO_ENCODER_NBR_VIDEO_ENCODE_NODE_FACTORY_H_
#define VIDEO_ENCODER_NBR_VIDEO_ENCODE_NODE_FACTORY_H_

#include <stdint.h>

#include <vector>

namespace nbr {

// The same list for every call within one process.
std::vector<uint32_t> GetSupportedVideoEncoderConfigs();

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_VIDEO_ENCODE_NODE_FACTORY_H_
