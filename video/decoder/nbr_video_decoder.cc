#include "video/decoder/nbr_video_decoder.h"

#include "base/rtc/logging.h"

namespace nbr {

int32_t NBRVideoDecoder::register_callback(NBRVideoDecoderCallback* callback) {
  callback_ = callback;
  RTC_LOG_M(LM_VIDEO, LS_INFO) << "decoder callback registed";
  return 0;
}

}  // namespace nbr
