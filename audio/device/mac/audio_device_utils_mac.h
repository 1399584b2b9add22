// Core Audio device utilities: the property accessor the platform devices
// share and the device-id lookups.
// There is no platform audio device behind it yet: it reports no devices and
// refuses to start (-8, "device not available"), logging each refused
// operation once.
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_UTILS_MAC_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_UTILS_MAC_H_

#include <stdint.h>

#include <string>

namespace vexo {

// Answer of an operation that needs a platform device.
constexpr int32_t kNoPlatformDevice = -8;

class CoreAudioPropertyAccessor {
 public:
  bool has_property(uint32_t object_id, uint32_t selector) const;
};

// Logs the first refusal of `operation` and answers kNoPlatformDevice.
int32_t ReportNoPlatformDevice(const char* operation);

// The unique id text of a numeric device id; empty when it cannot be read.
std::string GetAudioDeviceUID(uint32_t device_id);
// The name of the device with that unique id; empty when there is none.
std::string GetAudioDeviceName(const std::string& uid);

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_UTILS_MAC_H_
