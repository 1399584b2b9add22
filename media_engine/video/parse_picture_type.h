// Tells from the NAL unit types of an encoded frame whether it is a complete
// key frame, a delta frame or neither. Stateless; any thread.
#ifndef MEDIA_ENGINE_VIDEO_PARSE_PICTURE_TYPE_H_
#define MEDIA_ENGINE_VIDEO_PARSE_PICTURE_TYPE_H_

#include <stdint.h>

namespace nbr {

class StreamMemory;

// Picture types of the encoded-video info records.
enum NbrPictureType : int32_t {
  kNbrPictureUnknown = 0,
  kNbrPictureKey = 1,
  kNbrPictureDelta = 2,
  kNbrPictureB = 3,
};

// 1 for a key frame with all its parameter sets (H.264: SPS, PPS and an IDR
// slice; VexoVC1: VPS, SPS, PPS and an IRAP picture), 2 for a frame without
// key picture or parameter sets, 0 for anything else (an incomplete key
// frame, a bad fragment list, an unknown codec). `codec_type` is 0 H.264 or
// 1 VexoVC1. Records the NAL units in `memory` when it has no fragments.
int32_t ParsePictureType(uint8_t codec_type, StreamMemory* memory);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_PARSE_PICTURE_TYPE_H_
