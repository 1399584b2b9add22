// The camera control interface IDAREvuro::getCameraControl hands out: zoom,
// torch, focus and exposure points and exposure compensation of the current
// camera. The engine owns the object; its operations may be called from any
// thread. On platforms without camera controls the getter gives null.
#ifndef VEXORTC_VEXO_RTC_CAMERA_CONTROL_H_
#define VEXORTC_VEXO_RTC_CAMERA_CONTROL_H_

#include "vexortc/vexo_rtc_media_defines.h"

namespace vexortc {

class ICameraControl {
 public:
  // The zoom ratio, 1 to getCameraZoomMaxRatio(): 0, or -1 when refused.
  virtual int setCameraZoomRatio(float zoom_ratio) = 0;
  // The largest zoom ratio (1 without zoom).
  virtual float getCameraZoomMaxRatio() = 0;
  virtual bool isCameraZoomSupported() = 0;
  virtual bool isCameraTorchSupported() = 0;
  // The torch on (1) or off (0): 0, or -1 when refused.
  virtual int setCameraTorch(int torch_state) = 0;
  virtual bool isCameraFocusPositionSupported() = 0;
  // Focuses at the point (x, y) of the local preview, each 0 to 1: 0, or -1
  // for a point outside the picture.
  virtual int setCameraFocusPosition(float x, float y) = 0;
  virtual bool isCameraExposurePositionSupported() = 0;
  // Meters the exposure at the point (x, y) of the local preview, each 0 to
  // 1: 0, or -1 for a point outside the picture.
  virtual int setCameraExposurePosition(float x, float y) = 0;
  // The exposure compensation, -1 to 1: 0, or -1 when refused.
  virtual int setCameraExposureCompensation(float value) = 0;

 protected:
  virtual ~ICameraControl() {}
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_CAMERA_CONTROL_H_
