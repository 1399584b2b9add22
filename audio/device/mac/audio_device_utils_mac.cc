#include "audio/device/mac/audio_device_utils_mac.h"

#include <unistd.h>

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

namespace audio_mixer_manager_mac_internal {

AudioObjectPropertyAddress Address(AudioObjectPropertySelector selector,
                                   bool input,
                                   AudioObjectPropertyElement element) {
  return {
      selector,
      input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput,
      element};
}

bool NoDevice(AudioDeviceID id, const std::shared_ptr<CoreAudioApi>& api) {
  if (id == kAudioObjectUnknown || !api) {
    RTC_LOG(LS_WARNING) << "device ID has not been set";
    return true;
  }
  return false;
}

// Scalar of a 0-255 level, in double precision narrowed to float; levels
// above 255 give scalars above 1.
float LevelToScalar(uint32_t level) {
  return static_cast<float>(level / 255.0);
}

// The scalar rounded half up onto 0-255.
uint32_t ScalarToLevel(float scalar) {
  const float scaled = scalar * 255.0f;
  return static_cast<uint32_t>(static_cast<double>(scaled) + 0.5);
}

uint16_t ChannelCount(AudioDeviceID id,
                      bool input,
                      const std::shared_ptr<CoreAudioApi>& api) {
  uint16_t channels = 0;
  GetNumofChannles(id, input, &channels, api);
  return channels;
}

}  // namespace audio_mixer_manager_mac_internal

int32_t GetNumofChannles(AudioDeviceID id,
                         bool input,
                         uint16_t* channels,
                         const std::shared_ptr<CoreAudioApi>& api) {
  namespace mm = audio_mixer_manager_mac_internal;
  if (!api || channels == nullptr)
    return -1;
  const AudioObjectPropertyAddress hog =
      mm::Address(kAudioDevicePropertyHogMode, input, 0);
  if (api->HasProperty(id, &hog)) {
    int32_t owner = -1;
    UInt32 size = sizeof(owner);
    const OSStatus status =
        api->GetPropertyData(id, &hog, 0, nullptr, &size, &owner);
    if (status != 0) {
      RTC_LOG(LS_WARNING) << "GetNumofChannles failed: " << status;
      return -1;
    }
    if (owner != -1 && owner != static_cast<int32_t>(getpid())) {
      RTC_LOG(LS_WARNING) << "Another process (pid = " << owner
                          << ") has hogged the device";
      return -1;
    }
    if (owner == -1)
      RTC_LOG(LS_DEBUG) << "No process has hogged the device";
    else
      RTC_LOG(LS_DEBUG) << "Our process has hogged the device";
  }
  const AudioObjectPropertyAddress format =
      mm::Address(kAudioDevicePropertyStreamFormat, input, 0);
  AudioStreamBasicDescription description = {};
  UInt32 size = sizeof(description);
  const OSStatus status =
      api->GetPropertyData(id, &format, 0, nullptr, &size, &description);
  if (status != 0) {
    RTC_LOG(LS_WARNING) << "GetNumofChannles failed: " << status;
    return -1;
  }
  *channels = static_cast<uint16_t>(description.mChannelsPerFrame);
  return 0;
}

int32_t AudioMixerManagerMac::ReadVolume(AudioDeviceID id,
                                         bool input,
                                         uint32_t* level,
                                         const Api& api) {
  namespace mm = audio_mixer_manager_mac_internal;
  if (mm::NoDevice(id, api))
    return -2;
  const char* failed =
      input ? "MicrophoneVolume failed: " : "SpeakerVolume failed: ";
  const char* done = input ? "AudioMixerManagerMac::MicrophoneVolume() => vol="
                           : "AudioMixerManagerMac::SpeakerVolume() => vol=";
  AudioObjectPropertyAddress address =
      mm::Address(kAudioDevicePropertyVolumeScalar, input, 0);
  if (api->HasProperty(id, &address)) {
    float scalar = 0;
    UInt32 size = sizeof(scalar);
    const OSStatus status =
        api->GetPropertyData(id, &address, 0, nullptr, &size, &scalar);
    if (status != 0) {
      RTC_LOG(LS_WARNING) << failed << status;
      return -1;
    }
    const uint32_t result = mm::ScalarToLevel(scalar);
    if (input)
      RTC_LOG(LS_DEBUG) << done << result;
    else
      RTC_LOG(LS_DEBUG) << done << scalar;
    if (level != nullptr)
      *level = result;
    return 0;
  }
  const uint16_t channels = mm::ChannelCount(id, input, api);
  float sum = 0;
  uint32_t read = 0;
  for (uint32_t channel = 1; channel <= channels; ++channel) {
    address.mElement = channel;
    if (!api->HasProperty(id, &address))
      continue;
    float scalar = 0;
    UInt32 size = sizeof(scalar);
    const OSStatus status =
        api->GetPropertyData(id, &address, 0, nullptr, &size, &scalar);
    if (status != 0) {
      RTC_LOG(LS_WARNING) << failed << status;
      return -1;
    }
    sum += scalar;
    ++read;
  }
  if (read == 0) {
    RTC_LOG(LS_WARNING) << (input ? "Unable to get a level on any channel"
                                  : "Unable to get a volume on any channel");
    return -1;
  }
  const float scaled = sum * 255.0f / static_cast<float>(read);
  const uint32_t result =
      static_cast<uint32_t>(static_cast<double>(scaled) + 0.5);
  if (input)
    RTC_LOG(LS_DEBUG) << done << result;
  else
    RTC_LOG(LS_DEBUG) << done << sum;
  if (level != nullptr)
    *level = result;
  return 0;
}

int32_t AudioMixerManagerMac::WriteProperty(
    AudioDeviceID id,
    bool input,
    AudioObjectPropertySelector selector,
    const void* data,
    const char* failed,
    const char* no_channel,
    const Api& api) {
  namespace mm = audio_mixer_manager_mac_internal;
  if (mm::NoDevice(id, api))
    return -2;
  const UInt32 size = 4;  // a float scalar or a UInt32 mute
  AudioObjectPropertyAddress address = mm::Address(selector, input, 0);
  Boolean settable = 0;
  if (api->IsPropertySettable(id, &address, &settable) == 0 && settable) {
    const OSStatus status =
        api->SetPropertyData(id, &address, 0, nullptr, size, data);
    if (status != 0) {
      RTC_LOG(LS_WARNING) << failed << status;
      return -1;
    }
    return 0;
  }
  const uint16_t channels = mm::ChannelCount(id, input, api);
  if (channels == 0) {
    RTC_LOG(LS_WARNING) << no_channel;
    return -1;
  }
  for (uint32_t channel = 1; channel <= channels; ++channel) {
    address.mElement = channel;
    settable = 0;
    if (api->IsPropertySettable(id, &address, &settable) != 0 || !settable)
      continue;
    const OSStatus status =
        api->SetPropertyData(id, &address, 0, nullptr, size, data);
    if (status != 0) {
      RTC_LOG(LS_WARNING) << failed << status;
      return -1;
    }
  }
  return 0;
}

int32_t AudioMixerManagerMac::ReadMute(AudioDeviceID id,
                                       bool input,
                                       bool* muted,
                                       const Api& api) {
  namespace mm = audio_mixer_manager_mac_internal;
  if (mm::NoDevice(id, api))
    return -2;
  const char* failed =
      input ? "MicrophoneMute failed: " : "SpeakerMute failed: ";
  const char* done = input
                         ? "AudioMixerManagerMac::MicrophoneMute() => enabled="
                         : "AudioMixerManagerMac::SpeakerMute() => enabled=";
  AudioObjectPropertyAddress address =
      mm::Address(kAudioDevicePropertyMute, input, 0);
  bool result = false;
  if (api->HasProperty(id, &address)) {
    UInt32 value = 0;
    UInt32 size = sizeof(value);
    const OSStatus status =
        api->GetPropertyData(id, &address, 0, nullptr, &size, &value);
    if (status != 0) {
      RTC_LOG(LS_WARNING) << failed << status;
      return -1;
    }
    result = value != 0;
  } else {
    const uint16_t channels = mm::ChannelCount(id, input, api);
    uint32_t read = 0;
    bool all_muted = true;
    for (uint32_t channel = 1; channel <= channels; ++channel) {
      address.mElement = channel;
      if (!api->HasProperty(id, &address))
        continue;
      UInt32 value = 0;
      UInt32 size = sizeof(value);
      const OSStatus status =
          api->GetPropertyData(id, &address, 0, nullptr, &size, &value);
      if (status != 0) {
        RTC_LOG(LS_WARNING) << failed << status;
        return -1;
      }
      all_muted = all_muted && value != 0;
      ++read;
    }
    if (read == 0) {
      RTC_LOG(LS_WARNING) << "Unable to get mute for any channel";
      return -1;
    }
    result = all_muted;
  }
  RTC_LOG(LS_DEBUG) << done << (result ? 1 : 0);
  if (muted != nullptr)
    *muted = result;
  return 0;
}

int32_t AudioMixerManagerMac::IsSettable(AudioDeviceID id,
                                         bool input,
                                         AudioObjectPropertySelector selector,
                                         const char* channel_refused,
                                         bool* available,
                                         const Api& api) {
  namespace mm = audio_mixer_manager_mac_internal;
  if (mm::NoDevice(id, api))
    return -2;
  AudioObjectPropertyAddress address = mm::Address(selector, input, 0);
  Boolean settable = 0;
  if (api->IsPropertySettable(id, &address, &settable) == 0 && settable) {
    if (available != nullptr)
      *available = true;
    return 0;
  }
  const uint16_t channels = mm::ChannelCount(id, input, api);
  if (channels == 0) {
    if (available != nullptr)
      *available = false;
    return -1;
  }
  for (uint32_t channel = 1; channel <= channels; ++channel) {
    address.mElement = channel;
    settable = 0;
    const OSStatus status = api->IsPropertySettable(id, &address, &settable);
    if (status != 0 || !settable) {
      if (channel_refused != nullptr) {
        RTC_LOG(LS_WARNING) << channel_refused << channel << ", err=" << status;
      }
      if (available != nullptr)
        *available = false;
      return -1;
    }
  }
  if (available != nullptr)
    *available = true;
  return 0;
}

int32_t AudioMixerManagerMac::MicrophoneVolume(AudioDeviceID id,
                                               uint32_t* level,
                                               Api api) {
  return ReadVolume(id, true, level, api);
}

int32_t AudioMixerManagerMac::SpeakerVolume(AudioDeviceID id,
                                            uint32_t* level,
                                            Api api) {
  return ReadVolume(id, false, level, api);
}

int32_t AudioMixerManagerMac::SetMicrophoneVolume(AudioDeviceID id,
                                                  uint32_t level,
                                                  Api api) {
  RTC_LOG(LS_DEBUG) << "AudioMixerManagerMac::SetMicrophoneVolume(volume="
                    << level << ")";
  const float scalar = audio_mixer_manager_mac_internal::LevelToScalar(level);
  return WriteProperty(id, true, kAudioDevicePropertyVolumeScalar, &scalar,
                       "SetMicrophoneVolume failed: ",
                       "Unable to set a level on any input channel", api);
}

int32_t AudioMixerManagerMac::SetSpeakerVolume(AudioDeviceID id,
                                               uint32_t level,
                                               Api api) {
  RTC_LOG(LS_DEBUG) << "AudioMixerManagerMac::SetSpeakerVolume(volume=" << level
                    << ")";
  const float scalar = audio_mixer_manager_mac_internal::LevelToScalar(level);
  return WriteProperty(id, false, kAudioDevicePropertyVolumeScalar, &scalar,
                       "SetSpeakerVolume failed: ",
                       "Unable to set a volume on any output channel", api);
}

int32_t AudioMixerManagerMac::MicrophoneMute(AudioDeviceID id,
                                             bool* muted,
                                             Api api) {
  return ReadMute(id, true, muted, api);
}

int32_t AudioMixerManagerMac::SpeakerMute(AudioDeviceID id,
                                          bool* muted,
                                          Api api) {
  return ReadMute(id, false, muted, api);
}

int32_t AudioMixerManagerMac::SetMicrophoneMute(AudioDeviceID id,
                                                uint32_t enable,
                                                Api api) {
  RTC_LOG(LS_DEBUG) << "AudioMixerManagerMac::SetMicrophoneMute(enable="
                    << enable << ")";
  const UInt32 value = enable;
  return WriteProperty(id, true, kAudioDevicePropertyMute, &value,
                       "SetMicrophoneMute failed: ",
                       "Unable to set mute on any input channel", api);
}

int32_t AudioMixerManagerMac::SetSpeakerMute(AudioDeviceID id,
                                             uint32_t enable,
                                             Api api) {
  RTC_LOG(LS_DEBUG) << "AudioMixerManagerMac::SetSpeakerMute(enable=" << enable
                    << ")";
  const UInt32 value = enable;
  return WriteProperty(id, false, kAudioDevicePropertyMute, &value,
                       "SetSpeakerMute failed: ",
                       "Unable to set mute on any output channel", api);
}

int32_t AudioMixerManagerMac::MicrophoneVolumeIsAvailable(AudioDeviceID id,
                                                          bool* available,
                                                          Api api) {
  return IsSettable(id, true, kAudioDevicePropertyVolumeScalar,
                    "Volume cannot be set for input channel ", available, api);
}

int32_t AudioMixerManagerMac::SpeakerVolumeIsAvailable(AudioDeviceID id,
                                                       bool* available,
                                                       Api api) {
  return IsSettable(id, false, kAudioDevicePropertyVolumeScalar,
                    "Volume cannot be set for output channel ", available, api);
}

int32_t AudioMixerManagerMac::MicrophoneMuteIsAvailable(AudioDeviceID id,
                                                        bool* available,
                                                        Api api) {
  return IsSettable(id, true, kAudioDevicePropertyMute, nullptr, available,
                    api);
}

int32_t AudioMixerManagerMac::SpeakerMuteIsAvailable(AudioDeviceID id,
                                                     bool* available,
                                                     Api api) {
  return IsSettable(id, false, kAudioDevicePropertyMute,
                    "Mute cannot be set for output channel ", available, api);
}

}  // namespace vexo
