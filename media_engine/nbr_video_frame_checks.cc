#include "media_engine/nbr_video_frame_checks.h"

#include "base/rtc/logging.h"
#include "media_engine/nbr_video_frame.h"

namespace nbr {

int check_input_video_frame(const std::string& tag,
                            const NBRVideoFrame* frame,
                            bool require_i420) {
  if (frame == nullptr) {
    RTC_LOG(LS_ERROR) << "[" << tag << "] input frame is null";
    return kVideoFrameMissing;
  }
  if (frame->kind() != 1) {
    RTC_LOG(LS_ERROR) << "[" << tag << "] input frame is not a video frame";
    return kVideoFrameInvalid;
  }
  if (frame->raw_video_info() == nullptr) {
    RTC_LOG(LS_ERROR) << "[" << tag << "] meta of input frame is null";
    return kVideoFrameMissing;
  }
  if (!frame->first_memory()) {
    RTC_LOG(LS_ERROR) << "[" << tag << "] memory of input frame is null";
    return kVideoFrameMissing;
  }
  if (frame->width() == 0 || frame->height() == 0) {
    RTC_LOG(LS_ERROR) << "[" << tag
                      << "] resolution of input frame is invalid - width: "
                      << frame->width() << ", height: " << frame->height();
    return kVideoFrameInvalid;
  }
  const bool cpu = frame->memory_type() == 1;
  if (cpu) {
    for (int i = 0; i < frame->plane_count(); i++) {
      if (frame->plane_data(i) == nullptr) {
        RTC_LOG(LS_ERROR) << "[" << tag << "] data(" << i
                          << ") of input frame is null";
        return kVideoFrameMissing;
      }
      if (frame->stride(i) == 0) {
        RTC_LOG(LS_ERROR) << "[" << tag << "] stride(" << i
                          << ") of input frame is invalid";
        return kVideoFrameInvalid;
      }
    }
  }
  if (require_i420 && !(cpu && frame->pixel_format() == kPixelFormatI420)) {
    RTC_LOG(LS_ERROR) << "[" << tag << "] not I420 buffer";
    return kVideoFrameInvalid;
  }
  return kVideoFrameCheckOk;
}

}  // namespace nbr
