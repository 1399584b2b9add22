// The software decoder of VexoVC1Scc (codec type 5), the screen-content
// variant of the system's own codec: the behaviour of
// NBRVideoVexoVC1DecoderBase over the library's screen-content entry points.
#ifndef VIDEO_DECODER_NBR_VIDEO_VEXOVC1SCC_DECODER_H_
#define VIDEO_DECODER_NBR_VIDEO_VEXOVC1SCC_DECODER_H_

#include <stdint.h>

#include "video/decoder/nbr_video_vexovc1_decoder.h"

namespace nbr {

class NBRVideoVexoVC1SccDecoder : public NBRVideoVexoVC1DecoderBase {
 public:
  explicit NBRVideoVexoVC1SccDecoder(uint32_t config);
};

}  // namespace nbr

#endif  // VIDEO_DECODER_NBR_VIDEO_VEXOVC1SCC_DECODER_H_
