#include "audio/device/mac/audio_device_utils_mac.h"

#include "base/engine/not_available.h"
#include "base/rtc/logging.h"

namespace vexo {

int32_t ReportNoPlatformDevice(const char* operation) {
  ReportNotAvailable("platform audio device", operation);
  return kNoPlatformDevice;
}

bool CoreAudioPropertyAccessor::has_property(uint32_t, uint32_t) const {
  return NotAvailable<bool>("platform audio device", "has_property");
}

std::string GetAudioDeviceUID(uint32_t device_id) {
  ReportNotAvailable("platform audio device", "GetAudioDeviceUID");
  RTC_LOG(LS_WARNING) << " AudioObjectGetPropertyData fail, status : "
                      << kNoPlatformDevice << ", deivceId = " << device_id;
  return std::string();
}

std::string GetAudioDeviceName(const std::string& uid) {
  ReportNotAvailable("platform audio device", "GetAudioDeviceName");
  RTC_LOG(LS_WARNING) << " GetAudioDeviceName failed, uid = " << uid;
  return std::string();
}

}  // namespace vexo
