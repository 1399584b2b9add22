// The source behind a video track.
#ifndef PC_VIDEO_TRACK_SOURCE_INTERFACE_H_
#define PC_VIDEO_TRACK_SOURCE_INTERFACE_H_

#include "base/rtc/ref_count.h"

namespace vexo {

class VideoTrackSourceInterface : public rtc::RefCountInterface {
 public:
  virtual bool remote() const = 0;
  virtual bool is_screencast() const = 0;

 protected:
  ~VideoTrackSourceInterface() override = default;
};

}  // namespace vexo

#endif  // PC_VIDEO_TRACK_SOURCE_INTERFACE_H_
