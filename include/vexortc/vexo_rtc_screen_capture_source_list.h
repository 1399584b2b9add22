#ifndef VEXORTC_VEXO_RTC_SCREEN_CAPTURE_SOURCE_LIST_H_
#define VEXORTC_VEXO_RTC_SCREEN_CAPTURE_SOURCE_LIST_H_

#include "vexortc/vexo_rtc_media_defines.h"

namespace vexortc {

// The displays and windows that can be shared, screens first. Freed by the
// caller with release().
class IScreenCaptureSourceList {
 public:
  // The number of sources (0 without a display).
  virtual int getSourceCount() = 0;
  // A record of type unknown, with null texts, for an index out of range.
  // The texts stay valid until the list is released.
  virtual ScreenCaptureSourceInfo getSourceInfo(int index) = 0;
  // Frees the list and the texts of its records.
  virtual void release() = 0;

 protected:
  virtual ~IScreenCaptureSourceList() {}
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_SCREEN_CAPTURE_SOURCE_LIST_H_
