// Enumerates the platform's input and output devices.
// There is no platform audio device behind it yet: it reports no devices and
// refuses to start (-8, "device not available"), logging each refused
// operation once.
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_ENUMERATOR_MAC_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_ENUMERATOR_MAC_H_

#include <stdint.h>

#include <string>

#include "audio/device/mac/audio_device_utils_mac.h"
#include "audio/device/vexo_audio_device_info.h"

namespace vexo {

class AudioDeviceEventObserver;

class AudioDeviceEnumeratorMac {
 public:
  int32_t init(AudioDeviceEventObserver* owner);
  int32_t get_device_count(int32_t direction) const;
  int32_t get_device_by_index(int32_t direction,
                              int32_t index,
                              std::string* name,
                              std::string* guid) const;
  int32_t get_device_info(int32_t direction,
                          const std::string& guid,
                          VexoAudioDeviceInfo* info) const;
  int32_t get_device_by_option(int32_t direction,
                               int32_t option,
                               std::string* name,
                               std::string* guid) const;
  int32_t update_current_device_info(int32_t direction,
                                     const std::string& guid);
  int32_t update_info_for_system_event(int32_t direction,
                                       int32_t event_key,
                                       const std::string& device_id);
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_ENUMERATOR_MAC_H_
