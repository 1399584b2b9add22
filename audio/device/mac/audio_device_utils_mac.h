// Core Audio device utilities: the property accessor the platform devices
// share and the device-id lookups.
// There is no platform audio device behind it yet: it reports no devices and
// refuses to start (-8, "device not available"), logging each refused
// operation once.
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_UTILS_MAC_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_UTILS_MAC_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "audio/device/mac/core_audio_api.h"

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

// Volume (0-255, mapped linearly onto the volume scalar) and mute of a
// device's input (microphone) or output (speaker) scope. Each operation works
// on the main element, or on channel elements 1..N when the main element
// lacks the property. Results: 0 success, -1 failure (a Core Audio failure, a
// device hogged by another process, no usable channel), -2 no device id or
// no CoreAudioApi. Out values are written only on success, except that the
// availability checks write false on every failure after the argument check.
// No state; any thread.
class AudioMixerManagerMac {
 public:
  using Api = std::shared_ptr<CoreAudioApi>;
  static int32_t MicrophoneVolume(AudioDeviceID id, uint32_t* level, Api api);
  static int32_t SpeakerVolume(AudioDeviceID id, uint32_t* level, Api api);
  static int32_t SetMicrophoneVolume(AudioDeviceID id, uint32_t level, Api api);
  static int32_t SetSpeakerVolume(AudioDeviceID id, uint32_t level, Api api);
  static int32_t MicrophoneMute(AudioDeviceID id, bool* muted, Api api);
  static int32_t SpeakerMute(AudioDeviceID id, bool* muted, Api api);
  static int32_t SetMicrophoneMute(AudioDeviceID id, uint32_t enable, Api api);
  static int32_t SetSpeakerMute(AudioDeviceID id, uint32_t enable, Api api);
  static int32_t MicrophoneVolumeIsAvailable(AudioDeviceID id,
                                             bool* available,
                                             Api api);
  static int32_t SpeakerVolumeIsAvailable(AudioDeviceID id,
                                          bool* available,
                                          Api api);
  static int32_t MicrophoneMuteIsAvailable(AudioDeviceID id,
                                           bool* available,
                                           Api api);
  static int32_t SpeakerMuteIsAvailable(AudioDeviceID id,
                                        bool* available,
                                        Api api);

 private:
  static int32_t ReadVolume(AudioDeviceID id,
                            bool input,
                            uint32_t* level,
                            const Api& api);
  static int32_t WriteProperty(AudioDeviceID id,
                               bool input,
                               AudioObjectPropertySelector selector,
                               const void* data,
                               const char* failed,
                               const char* no_channel,
                               const Api& api);
  static int32_t ReadMute(AudioDeviceID id,
                          bool input,
                          bool* muted,
                          const Api& api);
  static int32_t IsSettable(AudioDeviceID id,
                            bool input,
                            AudioObjectPropertySelector selector,
                            const char* channel_refused,
                            bool* available,
                            const Api& api);
};

// The channel count of a device scope from its stream format, after checking
// that no other process hogs the device. 0 or -1; `channels` is written only
// on success.
int32_t GetNumofChannles(AudioDeviceID id,
                         bool input,
                         uint16_t* channels,
                         const std::shared_ptr<CoreAudioApi>& api);

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_UTILS_MAC_H_
