// The audio device module's list of the capture and playout devices: one
// ordered map per direction (record 1, playout 0) from the decimal
// AudioDeviceID text to the device's entry, rebuilt from Core Audio at init
// and on device added or removed events. The default device has index 0,
// the others count on in system order; a map holds at most 64 entries.
// Keys compare as texts, so walks in key order put "100" before "42".
// No lock: the module serialises the calls.
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_ENUMERATOR_MAC_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_ENUMERATOR_MAC_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "audio/device/mac/audio_device_utils_mac.h"
#include "audio/device/vexo_audio_device_info.h"
#include "base/rtc/location.h"

namespace vexo {

class AudioDeviceEventObserver;

struct AudioDeviceEntry {
  VexoAudioDeviceInfo info;  // deviceId holds the UID
  AudioDeviceID id = kAudioObjectUnknown;
  std::string uid;
  int32_t index = 0;
  bool is_default = false;
};

class AudioDeviceEnumeratorMac {
 public:
  using DeviceMap = std::map<std::string, AudioDeviceEntry>;

  AudioDeviceEnumeratorMac();
  // Uses `api` for the enumeration's Core Audio calls.
  explicit AudioDeviceEnumeratorMac(std::shared_ptr<CoreAudioApi> api);
  virtual ~AudioDeviceEnumeratorMac();

  // Fills both maps; the playout enumeration's result.
  virtual int32_t init(AudioDeviceEventObserver* owner);
  virtual void uninit();
  virtual int32_t get_devices_num(int32_t direction) const;
  int32_t get_device_count(int32_t direction) const {
    return get_devices_num(direction);
  }
  virtual int32_t get_device_by_index(int32_t direction,
                                      int32_t index,
                                      std::string* name,
                                      std::string* guid) const;
  // `guid` is the decimal id or the UID; the description's deviceId is the
  // decimal id.
  virtual int32_t get_device_info(int32_t direction,
                                  const std::string& guid,
                                  VexoAudioDeviceInfo* info) const;
  // Option 0 the current device, 1 the default one.
  virtual int32_t get_device_by_option(int32_t direction,
                                       int32_t option,
                                       std::string* name,
                                       std::string* guid) const;
  virtual int32_t update_current_device_info(int32_t direction,
                                             const std::string& guid);
  virtual int32_t update_info_for_system_event(int32_t direction,
                                               int32_t event_key,
                                               const std::string& device_id);

  int32_t enumerate_all_device(AudioObjectPropertyScope scope, DeviceMap* map);
  int32_t handle_default_device_changed(int32_t direction,
                                        const std::string& guid);
  int32_t find_device_key(int32_t direction,
                          const std::string& guid,
                          std::string* key) const;

  const DeviceMap& record_devices() const { return record_devices_; }
  const DeviceMap& playout_devices() const { return playout_devices_; }

 private:
  const DeviceMap* MapOf(int32_t direction) const;
  DeviceMap* MapOf(int32_t direction);
  AudioDeviceEntry MakeEntry(AudioDeviceID id,
                             bool input,
                             int32_t index,
                             bool is_default) const;
  void Report(const rtc::Location& location,
              int32_t status,
              int32_t code,
              const std::string& step,
              const std::string& detail,
              int64_t start_ms);

  AudioDeviceEntry current_record_;
  AudioDeviceEntry current_playout_;
  DeviceMap record_devices_;
  DeviceMap playout_devices_;
  AudioDeviceEventObserver* owner_ = nullptr;
  std::shared_ptr<CoreAudioApi> core_audio_api_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_ENUMERATOR_MAC_H_
