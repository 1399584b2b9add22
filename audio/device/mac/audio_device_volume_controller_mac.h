// Volume and mute of the platform devices: forwards the device module's
// requests, by device type (0 playout, 1 record), to the mixer operations
// over the CoreAudioApi it holds. Before init and after terminate it holds
// none, and every operation ends in the mixer's -2. The held api is not
// guarded: keep init, terminate and set_core_audio_api apart from the other
// operations.
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_VOLUME_CONTROLLER_MAC_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_VOLUME_CONTROLLER_MAC_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "audio/device/mac/audio_device_utils_mac.h"
#include "audio/device/mac/core_audio_api.h"

namespace vexo {

class AudioDeviceEventObserver;

class AudioDeviceVolumeControllerMac {
 public:
  virtual ~AudioDeviceVolumeControllerMac();
  // Creates the default CoreAudioApi when none is held.
  virtual int32_t init(AudioDeviceEventObserver* owner);
  // Releases the held CoreAudioApi.
  virtual int32_t terminate();
  // `id` is the device id in decimal. Results are the mixer operation's;
  // -2 for an unknown type or a missing out value. Out values are written
  // only on success.
  virtual int32_t set_volume(const std::string& id,
                             int32_t direction,
                             uint32_t v);
  virtual int32_t get_volume(const std::string& id,
                             int32_t direction,
                             uint32_t* v);
  virtual int32_t set_mute(const std::string& id, int32_t direction, bool mute);
  virtual int32_t get_mute(const std::string& id,
                           int32_t direction,
                           bool* mute);
  virtual int32_t volume_is_available(const std::string& id,
                                      int32_t direction,
                                      bool* available);
  virtual int32_t mute_is_available(const std::string& id,
                                    int32_t direction,
                                    bool* available);
  // Does nothing on this platform.
  virtual void update_info_for_system_event(int32_t direction,
                                            int32_t event_key,
                                            const std::string& device_id);

  void set_core_audio_api(std::shared_ptr<CoreAudioApi> api) {
    api_ = std::move(api);
  }

 private:
  std::shared_ptr<CoreAudioApi> api_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_VOLUME_CONTROLLER_MAC_H_
