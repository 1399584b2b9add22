// The hardware decoder slot of the composite decoder factory. These machines
// have no hardware video decoder, so the sub-factory lists no configuration
// and creates no decoder (each refusal is reported once as "not available");
// hardware requests fall back to the software decoders. A software decoder
// behind the hardware names would report hardware decoding and mislead the
// decoder selection.
#ifndef VIDEO_DECODER_NBR_VIDEO_VTB_DECODER_H_
#define VIDEO_DECODER_NBR_VIDEO_VTB_DECODER_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "video/decoder/nbr_video_decoder.h"

namespace nbr {

// The platform hardware decoder; no instance exists on this platform.
class NBRVideoVtbDecoder {
 public:
  NBRVideoVtbDecoder() = delete;
  // Whether the platform decodes VexoVC1 in hardware: false here, logged
  // (W) "No hardware VexoVC1 decoder on this platform (Linux): ..." at
  // every call.
  static bool HevcDecodeSupported();
};

class NBRVtbDecoderFactory : public NBRVideoDecoderFactoryInterface {
 public:
  // Empty: no hardware decoder configuration is available.
  std::vector<uint32_t> supported_configs() override;
  // None, reported as not available.
  std::unique_ptr<NBRVideoDecoder> create(uint32_t config) override;
};

}  // namespace nbr

#endif  // VIDEO_DECODER_NBR_VIDEO_VTB_DECODER_H_
