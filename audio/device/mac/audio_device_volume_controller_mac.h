// Volume and mute of the platform devices.
// There is no platform audio device behind it yet: it reports no devices and
// refuses to start (-8, "device not available"), logging each refused
// operation once.
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_VOLUME_CONTROLLER_MAC_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_VOLUME_CONTROLLER_MAC_H_

#include <stdint.h>

#include <string>

#include "audio/device/mac/audio_device_utils_mac.h"

namespace vexo {

class AudioDeviceEventObserver;

class AudioDeviceVolumeControllerMac {
 public:
  int32_t init(AudioDeviceEventObserver* owner);
  int32_t terminate();
  int32_t set_volume(const std::string& id, int32_t direction, uint32_t v);
  int32_t get_volume(const std::string& id, int32_t direction, uint32_t* v);
  int32_t set_mute(const std::string& id, int32_t direction, bool mute);
  int32_t get_mute(const std::string& id, int32_t direction, bool* mute);
  int32_t volume_is_available(const std::string& id,
                              int32_t direction,
                              bool* available);
  int32_t mute_is_available(const std::string& id,
                            int32_t direction,
                            bool* available);
  // Does nothing on this platform.
  void update_info_for_system_event(int32_t direction,
                                    int32_t event_key,
                                    const std::string& device_id);
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_VOLUME_CONTROLLER_MAC_H_
