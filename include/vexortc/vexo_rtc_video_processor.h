// The application's processing of every locally captured frame, registered
// with registerLocalVideoProcessor.
#ifndef INCLUDE_VEXORTC_VEXO_RTC_VIDEO_PROCESSOR_H_
#define INCLUDE_VEXORTC_VEXO_RTC_VIDEO_PROCESSOR_H_

#include "vexortc/vexo_rtc_video_frame.h"

namespace vexortc {

class IVideoProcessor {
 public:
  virtual ~IVideoProcessor() = default;
  // Answers the processed frame (for example `frame` itself) or null to
  // drop it; the answer must be a frame the engine handed out.
  virtual IVideoFrame* processVideoFrame(IVideoFrame* frame) = 0;
};

}  // namespace vexortc

#endif  // INCLUDE_VEXORTC_VEXO_RTC_VIDEO_PROCESSOR_H_
