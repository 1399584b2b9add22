#include "video/encoder/nbr_video_encoder.h"

#include "base/rtc/logging.h"

namespace nbr {

int32_t NBRVideoEncoder::RegisterEncodeCompleteCallback(
    NBRVideoEncodedImageCallback* callback) {
  callback_ = callback;
  RTC_LOG_M(LM_VIDEO, LS_INFO) << "encoder callback registed";
  return kVideoEncoderOk;
}

int32_t NBRVideoEncoder::SetQp(int32_t /*qp_min*/, int32_t /*qp_max*/) {
  return kVideoEncoderOk;
}

int32_t CheckEncoderSettings(const VideoEncoderSettings* settings) {
  if (settings == nullptr)
    return kVideoEncoderNoSettings;
  if (settings->framerate <= 0 || settings->target_bitrate_bps <= 0 ||
      settings->width == 0 || settings->height == 0) {
    return kVideoEncoderBadSettings;
  }
  return kVideoEncoderOk;
}

}  // namespace nbr
