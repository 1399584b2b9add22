// The cameras of the machine as the application sees them: the list, the
// camera of the main video stream and its choice by device id.
#ifndef VEXORTC_VEXO_RTC_VIDEO_DEVICE_MANAGER_H_
#define VEXORTC_VEXO_RTC_VIDEO_DEVICE_MANAGER_H_

#include "vexortc/vexo_rtc_device_collection.h"

namespace vexortc {

// One camera in the collection's record form (the device collection's
// entry: id, name, vendor and product numbers, transport type).
using VideoDeviceInfo = DeviceCollectionEntry;

class IVideoDeviceManager {
 public:
  // A new collection that the caller frees with release().
  virtual IDeviceCollection* enumerateVideoCaptureDevices() = 0;
  // 0 when accepted (the camera changes later), -1 for a null or empty id.
  virtual int setVideoCaptureDevice(const char* device_id) = 0;
  // Writes the main stream's camera id (at most 511 characters and a NUL)
  // into a buffer of 512 octets; 0, or -1 for a null buffer.
  virtual int getVideoCaptureDevice(char device_id[kDeviceTextSize]) = 0;
  virtual ~IVideoDeviceManager() {}
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_VIDEO_DEVICE_MANAGER_H_
