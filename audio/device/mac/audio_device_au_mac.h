/*
 * The platform (AudioUnit, layer 11) capture and playout devices, with the
 * Core Audio property accessor, enumerator, volume controller and the
 * device-id utilities. There is no platform audio device behind them yet:
 * they report no devices and refuse to start (-8, "device not available"),
 * logging each refused operation once.
 */
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "audio/device/audio_device_generic.h"
#include "audio/device/vexo_audio_device_info.h"

namespace vexo {

// Answer of an operation that needs a platform device.
constexpr int32_t kNoPlatformDevice = -8;

class CoreAudioPropertyAccessor {
 public:
  bool has_property(uint32_t object_id, uint32_t selector) const;
};

class AudioRecordAUMac : public AudioRecordGeneric {
 public:
  AudioRecordAUMac(AudioDeviceParameters* config,
                   AudioDeviceEventObserver* owner,
                   std::shared_ptr<CoreAudioPropertyAccessor> accessor);

  int32_t active_audio_layer(int32_t* layer) const override;
  int32_t set_device(int32_t direction, const std::string& guid) override;
  std::string current_device_id() const override;
  int32_t check_device(int32_t direction, const std::string& id) override;
  int32_t start(int32_t direction) override;
  int32_t stop(int32_t direction) override;
  bool is_started(int32_t direction) const override;
  int32_t set_value(int32_t key, const VaeDeviceOptionValue& value) override;
  void attach_audio_buffer(AudioDeviceBuffer* buffer) override;

 private:
  std::shared_ptr<CoreAudioPropertyAccessor> accessor_;
};

class AudioRenderAUMac : public AudioRenderGeneric {
 public:
  AudioRenderAUMac(AudioDeviceParameters* config,
                   AudioDeviceEventObserver* owner,
                   std::shared_ptr<CoreAudioPropertyAccessor> accessor);

  int32_t active_audio_layer(int32_t* layer) const override;
  int32_t set_device(int32_t direction, const std::string& guid) override;
  std::string current_device_id() const override;
  int32_t check_device(int32_t direction, const std::string& id) override;
  int32_t start(int32_t direction) override;
  int32_t stop(int32_t direction) override;
  bool is_started(int32_t direction) const override;
  int32_t playout_delay(uint16_t* delay_ms) const override;
  int32_t set_value(int32_t key, const VaeDeviceOptionValue& value) override;
  void attach_audio_buffer(AudioDeviceBuffer* buffer) override;

 private:
  std::shared_ptr<CoreAudioPropertyAccessor> accessor_;
};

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

// The unique id text of a numeric device id; empty when it cannot be read.
std::string GetAudioDeviceUID(uint32_t device_id);
// The name of the device with that unique id; empty when there is none.
std::string GetAudioDeviceName(const std::string& uid);

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_H_
