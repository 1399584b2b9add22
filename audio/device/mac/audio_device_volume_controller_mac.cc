#include "audio/device/mac/audio_device_volume_controller_mac.h"

#include "base/rtc/logging.h"

namespace vexo {

namespace audio_device_volume_controller_mac_internal {

constexpr int32_t kTypePlayout = 0;
constexpr int32_t kTypeRecord = 1;

// Leading decimal digits; 0 when there are none.
AudioDeviceID ParseDeviceId(const std::string& text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX)
      return kAudioObjectUnknown;
  }
  return static_cast<AudioDeviceID>(value);
}

}  // namespace audio_device_volume_controller_mac_internal

namespace mac_volume_ctl = audio_device_volume_controller_mac_internal;

AudioDeviceVolumeControllerMac::~AudioDeviceVolumeControllerMac() = default;

int32_t AudioDeviceVolumeControllerMac::init(AudioDeviceEventObserver*) {
  if (!api_)
    api_ = std::make_shared<CoreAudioApi>();
  return 0;
}

int32_t AudioDeviceVolumeControllerMac::terminate() {
  api_.reset();
  return 0;
}

int32_t AudioDeviceVolumeControllerMac::set_volume(const std::string& id,
                                                   int32_t direction,
                                                   uint32_t v) {
  RTC_LOG(LS_INFO) << "AudioDeviceVolumeControllerMac::set_volume: type"
                   << direction << " device_id: " << id << " volume: " << v;
  const AudioDeviceID device = mac_volume_ctl::ParseDeviceId(id);
  if (direction == mac_volume_ctl::kTypePlayout)
    return AudioMixerManagerMac::SetSpeakerVolume(device, v, api_);
  if (direction == mac_volume_ctl::kTypeRecord)
    return AudioMixerManagerMac::SetMicrophoneVolume(device, v, api_);
  return -2;
}

int32_t AudioDeviceVolumeControllerMac::get_volume(const std::string& id,
                                                   int32_t direction,
                                                   uint32_t* v) {
  RTC_LOG(LS_INFO) << "AudioDeviceVolumeControllerMac::get_volume: type"
                   << direction << " device_id: " << id;
  if (v == nullptr)
    return -2;
  const AudioDeviceID device = mac_volume_ctl::ParseDeviceId(id);
  if (direction == mac_volume_ctl::kTypePlayout)
    return AudioMixerManagerMac::SpeakerVolume(device, v, api_);
  if (direction == mac_volume_ctl::kTypeRecord)
    return AudioMixerManagerMac::MicrophoneVolume(device, v, api_);
  return -2;
}

int32_t AudioDeviceVolumeControllerMac::set_mute(const std::string& id,
                                                 int32_t direction,
                                                 bool mute) {
  RTC_LOG(LS_INFO) << "AudioDeviceVolumeControllerMac::set_mute: type"
                   << direction << " device_id: " << id << " mute: " << mute;
  const AudioDeviceID device = mac_volume_ctl::ParseDeviceId(id);
  if (direction == mac_volume_ctl::kTypePlayout)
    return AudioMixerManagerMac::SetSpeakerMute(device, mute ? 1 : 0, api_);
  if (direction == mac_volume_ctl::kTypeRecord)
    return AudioMixerManagerMac::SetMicrophoneMute(device, mute ? 1 : 0, api_);
  return -2;
}

int32_t AudioDeviceVolumeControllerMac::get_mute(const std::string& id,
                                                 int32_t direction,
                                                 bool* mute) {
  RTC_LOG(LS_INFO) << "AudioDeviceVolumeControllerMac::get_mute: type"
                   << direction << " device_id: " << id;
  if (mute == nullptr)
    return -2;
  const AudioDeviceID device = mac_volume_ctl::ParseDeviceId(id);
  if (direction == mac_volume_ctl::kTypePlayout)
    return AudioMixerManagerMac::SpeakerMute(device, mute, api_);
  if (direction == mac_volume_ctl::kTypeRecord)
    return AudioMixerManagerMac::MicrophoneMute(device, mute, api_);
  return -2;
}

int32_t AudioDeviceVolumeControllerMac::volume_is_available(
    const std::string& id,
    int32_t direction,
    bool* available) {
  RTC_LOG(LS_INFO)
      << "AudioDeviceVolumeControllerMac::volume_is_available: type"
      << direction << " device_id: " << id;
  if (available == nullptr)
    return -2;
  const AudioDeviceID device = mac_volume_ctl::ParseDeviceId(id);
  if (direction == mac_volume_ctl::kTypePlayout)
    return AudioMixerManagerMac::SpeakerVolumeIsAvailable(device, available,
                                                          api_);
  if (direction == mac_volume_ctl::kTypeRecord)
    return AudioMixerManagerMac::MicrophoneVolumeIsAvailable(device, available,
                                                             api_);
  return -2;
}

int32_t AudioDeviceVolumeControllerMac::mute_is_available(const std::string& id,
                                                          int32_t direction,
                                                          bool* available) {
  RTC_LOG(LS_INFO) << "AudioDeviceVolumeControllerMac::mute_is_available: type"
                   << direction << " device_id: " << id;
  if (available == nullptr)
    return -2;
  const AudioDeviceID device = mac_volume_ctl::ParseDeviceId(id);
  if (direction == mac_volume_ctl::kTypePlayout)
    return AudioMixerManagerMac::SpeakerMuteIsAvailable(device, available,
                                                        api_);
  if (direction == mac_volume_ctl::kTypeRecord)
    return AudioMixerManagerMac::MicrophoneMuteIsAvailable(device, available,
                                                           api_);
  return -2;
}

void AudioDeviceVolumeControllerMac::update_info_for_system_event(
    int32_t,
    int32_t,
    const std::string&) {}

}  // namespace vexo
