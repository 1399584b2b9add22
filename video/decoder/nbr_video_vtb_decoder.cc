#include "video/decoder/nbr_video_vtb_decoder.h"

#include "base/engine/not_available.h"
#include "base/rtc/logging.h"

namespace nbr {

bool NBRVideoVtbDecoder::HevcDecodeSupported() {
  RTC_LOG_M(LM_VIDEO, LS_WARNING)
      << "No hardware VexoVC1 decoder on this platform (Linux): the software "
         "decoder is used";
  return false;
}

std::vector<uint32_t> NBRVtbDecoderFactory::supported_configs() {
  // The H.264 configuration needs a hardware decoder; the VexoVC1 one is
  // asked for as the platform would.
  NBRVideoVtbDecoder::HevcDecodeSupported();
  return {};
}

std::unique_ptr<NBRVideoDecoder> NBRVtbDecoderFactory::create(uint32_t config) {
  (void)config;
  return std::unique_ptr<NBRVideoDecoder>(
      vexo::NotAvailable<NBRVideoDecoder*>("hardware video decoder", "create"));
}

}  // namespace nbr
