#include "audio/device/mac/audio_device_au_mac_sound_event.h"

#include <string.h>

#include <utility>

#include "audio/device/mac/audio_device_utils_mac.h"
#include "audio/device/mac/core_audio_hal.h"
#include "base/rtc/logging.h"

namespace vexo {

namespace audio_sound_event_internal {

AudioObjectPropertyAddress SoundAddress(AudioObjectPropertySelector selector,
                                        AudioObjectPropertyScope scope,
                                        AudioObjectPropertyElement element) {
  return {selector, scope, element};
}

}  // namespace audio_sound_event_internal

CAudioUnitVolumeListener::CAudioUnitVolumeListener(
    AudioObjectPropertyScope scope)
    : scope_(scope) {}

CAudioUnitVolumeListener::~CAudioUnitVolumeListener() {
  Unlisten();
}

OSStatus CAudioUnitVolumeListener::ListenMute(AudioDeviceID id) {
  const AudioObjectPropertyAddress address =
      audio_sound_event_internal::SoundAddress(kAudioDevicePropertyMute, scope_,
                                               0);
  Boolean settable = 0;
  const OSStatus status =
      AudioObjectIsPropertySettable(id, &address, &settable);
  if (status != 0 || !settable) {
    RTC_LOG(LS_ERROR) << "AudioObjectIsPropertySettable, fail, status = "
                      << status << ", try another way";
    if (!AudioObjectHasProperty(id, &address)) {
      RTC_LOG(LS_ERROR) << "AudioObjectHasProperty, so return fail.";
      return status != 0 ? status : -1;
    }
  }
  const OSStatus added = AudioObjectAddPropertyListener(
      id, &address, &volume_listener_proc, registration_.get());
  if (added != 0) {
    RTC_LOG(LS_ERROR) << "AudioObjectAddPropertyListener, fail, status = "
                      << added;
  }
  return added;
}

OSStatus CAudioUnitVolumeListener::ListenVolume(AudioDeviceID id) {
  AudioObjectPropertyAddress address = audio_sound_event_internal::SoundAddress(
      kAudioDevicePropertyVolumeScalar, scope_, 0);
  Boolean settable = 0;
  const OSStatus status =
      AudioObjectIsPropertySettable(id, &address, &settable);
  if (status == 0 && settable) {
    const OSStatus added = AudioObjectAddPropertyListener(
        id, &address, &volume_listener_proc, registration_.get());
    if (added != 0) {
      RTC_LOG(LS_ERROR) << "AudioObjectIsPropertySettable susccess, but "
                           "AudioObjectAddPropertyListener fail, status = "
                        << added;
      return added;
    }
    volume_elements_ = {0};
    return 0;
  }
  RTC_LOG(LS_ERROR) << "AudioObjectIsPropertySettable, fail, status = "
                    << status
                    << ", isSettable =  " << static_cast<int>(settable)
                    << ", try another way";
  if (AudioObjectHasProperty(id, &address)) {
    RTC_LOG(LS_INFO) << "AudioObjectAddPropertyListener, has the property.";
    const OSStatus added = AudioObjectAddPropertyListener(
        id, &address, &volume_listener_proc, registration_.get());
    if (added != 0) {
      RTC_LOG(LS_ERROR) << "AudioObjectAddPropertyListener, has the property, "
                           "but retry fail, status = "
                        << added;
      return added;
    }
    volume_elements_ = {0};
    return 0;
  }
  RTC_LOG(LS_INFO) << "AudioObjectAddPropertyListener, add in each channel.";
  volume_elements_.clear();
  for (AudioObjectPropertyElement element = 1; element <= 3; ++element) {
    address.mElement = element;
    const OSStatus added = AudioObjectAddPropertyListener(
        id, &address, &volume_listener_proc, registration_.get());
    if (added != 0) {
      RTC_LOG(LS_WARNING) << "AudioObjectAddPropertyListener, has not the "
                             "property, element = "
                          << element << ", and retry fail, status = " << added;
      continue;
    }
    volume_elements_.push_back(element);
  }
  if (volume_elements_.empty()) {
    RTC_LOG(LS_INFO) << "AudioObjectAddPropertyListener, has not the property, "
                        "all channels fail.";
    return -1;
  }
  return 0;
}

int32_t CAudioUnitVolumeListener::Listen(AudioDeviceID id, Callback callback) {
  if (id == kAudioObjectUnknown || !callback)
    return -1;
  if (!registration_) {
    registration_ = std::make_unique<Registration>();
    registration_->listener = weak_from_this();
  }
  const OSStatus m = ListenMute(id);
  const OSStatus v = ListenVolume(id);
  if (m != 0 && v != 0) {
    RTC_LOG(LS_ERROR) << ", CAudioUnitVolumeListener::Listen() fail, "
                         "mute_status = "
                      << m << ", vol_status = " << v;
    return -1;
  }
  volume_listen_success_ = v == 0 ? 1 : 0;
  mute_listen_success_ = m == 0 ? 1 : 0;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback_ = std::move(callback);
  }
  audio_device_id_ = id;
  RTC_LOG(LS_WARNING) << ", CAudioUnitVolumeListener::Listen() success"
                      << ", volume = " << last_volume_ << ", vol_status = " << v
                      << ", muted = " << last_mute_ << ", mute_status = " << m
                      << ", audio_device_id_ = " << id;
  return 0;
}

void CAudioUnitVolumeListener::UnlistenMute(AudioDeviceID id) {
  const AudioObjectPropertyAddress address =
      audio_sound_event_internal::SoundAddress(kAudioDevicePropertyMute, scope_,
                                               0);
  const OSStatus status = AudioObjectRemovePropertyListener(
      id, &address, &volume_listener_proc, registration_.get());
  if (status != 0) {
    RTC_LOG(LS_ERROR) << "AudioObjectRemovePropertyListener, fail, status = "
                      << status;
  }
}

void CAudioUnitVolumeListener::UnlistenVolume(AudioDeviceID id) {
  AudioObjectPropertyAddress address = audio_sound_event_internal::SoundAddress(
      kAudioDevicePropertyVolumeScalar, scope_, 0);
  // Removed from exactly the elements it was added on, so no registration
  // outlives the client data.
  size_t failures = 0;
  for (AudioObjectPropertyElement element : volume_elements_) {
    address.mElement = element;
    const OSStatus status = AudioObjectRemovePropertyListener(
        id, &address, &volume_listener_proc, registration_.get());
    if (status != 0) {
      ++failures;
      RTC_LOG(LS_WARNING) << "AudioObjectRemovePropertyListener, has not the "
                             "property, element = "
                          << element << ", and retry fail, status = " << status;
    }
  }
  if (!volume_elements_.empty() && failures == volume_elements_.size()) {
    RTC_LOG(LS_INFO) << "AudioObjectRemovePropertyListener, has not the "
                        "property, all channels fail.";
  }
  volume_elements_.clear();
}

int32_t CAudioUnitVolumeListener::Unlisten() {
  RTC_LOG(LS_WARNING) << ", CAudioUnitVolumeListener::Unlisten()"
                      << ", audio_device_id_ = " << audio_device_id_
                      << ", volume_listen_success_ = " << volume_listen_success_
                      << ", mute_listen_success_ = " << mute_listen_success_;
  if (audio_device_id_ == kAudioObjectUnknown) {
    RTC_LOG(LS_INFO) << "Unlisten: invalid AudioDeviceID";
    return -1;
  }
  if (mute_listen_success_) {
    UnlistenMute(audio_device_id_);
    mute_listen_success_ = 0;
  }
  if (volume_listen_success_) {
    UnlistenVolume(audio_device_id_);
    volume_listen_success_ = 0;
  }
  audio_device_id_ = kAudioObjectUnknown;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback_ = nullptr;
  }
  RTC_LOG(LS_WARNING) << "CAudioUnitVolumeListener::Unlisten, success";
  return 0;
}

int32_t CAudioUnitVolumeListener::GetVolume(AudioDeviceID id) {
  AudioObjectPropertyAddress address = audio_sound_event_internal::SoundAddress(
      kAudioDevicePropertyVolumeScalar, scope_, 0);
  double x = 0;
  if (AudioObjectHasProperty(id, &address)) {
    float scalar = 0;
    UInt32 size = sizeof(scalar);
    const OSStatus status =
        AudioObjectGetPropertyData(id, &address, 0, nullptr, &size, &scalar);
    if (status != 0) {
      RTC_LOG(LS_ERROR) << "AudioObjectGetPropertyData(), get master volume "
                           "fail, status = "
                        << status;
      return -1;
    }
    x = scalar * 255.0;
  } else {
    double sum = 0;
    int count = 0;
    for (AudioObjectPropertyElement element = 1; element <= 3; ++element) {
      address.mElement = element;
      if (!AudioObjectHasProperty(id, &address))
        continue;
      float scalar = 0;
      UInt32 size = sizeof(scalar);
      if (AudioObjectGetPropertyData(id, &address, 0, nullptr, &size,
                                     &scalar) != 0)
        break;
      sum += scalar;
      ++count;
    }
    if (count == 0) {
      RTC_LOG(LS_ERROR) << "all channels get volume fail";
      return -1;
    }
    x = sum * 255.0 / count;
  }
  return static_cast<int32_t>(x + 0.5);
}

int32_t CAudioUnitVolumeListener::GetMute(AudioDeviceID id) {
  AudioObjectPropertyAddress address = audio_sound_event_internal::SoundAddress(
      kAudioDevicePropertyMute, scope_, 0);
  if (AudioObjectHasProperty(id, &address)) {
    uint32_t value = 0;
    UInt32 size = sizeof(value);
    const OSStatus status =
        AudioObjectGetPropertyData(id, &address, 0, nullptr, &size, &value);
    if (status != 0) {
      RTC_LOG(LS_ERROR) << "AudioObjectGetPropertyData(), get master mute "
                           "fail, status = "
                        << status;
      return -1;
    }
    return value != 0 ? 1 : 0;
  }
  int count = 0;
  bool all_muted = true;
  for (AudioObjectPropertyElement element = 1; element <= 3; ++element) {
    address.mElement = element;
    if (!AudioObjectHasProperty(id, &address))
      continue;
    uint32_t value = 0;
    UInt32 size = sizeof(value);
    if (AudioObjectGetPropertyData(id, &address, 0, nullptr, &size, &value) !=
        0)
      break;
    all_muted = all_muted && value != 0;
    ++count;
  }
  if (count == 0) {
    RTC_LOG(LS_ERROR) << "all channels get mute fail";
    return -1;
  }
  return all_muted ? 1 : 0;
}

OSStatus CAudioUnitVolumeListener::volume_listener_proc(
    AudioObjectID object_id,
    UInt32,
    const AudioObjectPropertyAddress*,
    void* client) {
  auto* registration = static_cast<Registration*>(client);
  if (registration == nullptr)
    return 0;
  // A listener that is being destroyed cannot be locked: nothing to do.
  if (auto self = registration->listener.lock())
    self->OnPropertyChanged(object_id);
  return 0;
}

void CAudioUnitVolumeListener::OnPropertyChanged(AudioObjectID object_id) {
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback = callback_;
  }
  if (!callback)
    return;
  const int32_t m = GetMute(object_id);
  const int32_t v = GetVolume(object_id);
  if (m == last_mute_ && v == last_volume_)
    return;
  last_mute_ = m;
  last_volume_ = v;
  callback(v, m == 1);
}

CAudioSoundEventListenerMac::CAudioSoundEventListenerMac(
    bool input,
    std::string uid,
    AudioDeviceExecutor executor)
    : input_(input),
      uid_(std::move(uid)),
      executor_(std::move(executor)),
      volume_listener_(std::make_shared<CAudioUnitVolumeListener>(
          input ? kAudioObjectPropertyScopeInput
                : kAudioObjectPropertyScopeOutput)) {}

CAudioSoundEventListenerMac::~CAudioSoundEventListenerMac() {
  uninit();
}

int32_t CAudioSoundEventListenerMac::try_init() {
  const AudioDeviceID id = GetAudioDeviceID(uid_);
  if (id == kAudioObjectUnknown) {
    RTC_LOG(LS_WARNING) << "get wrong device id, deviceId = 0 ";
    return -1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (id == device_id_ && listening_)
    return 0;
  // The UID now names another device id: the registrations on the old id
  // go first, so none is left behind.
  if (volume_listener_->audio_device_id() != kAudioObjectUnknown)
    volume_listener_->Unlisten();
  listening_ = false;
  device_id_ = id;
  device_name_ = GetAudioDeviceName(id);
  RTC_LOG(LS_WARNING) << "success device_id_ = " << uid_
                      << ", device_name_ = " << device_name_;
  std::weak_ptr<CAudioSoundEventListenerMac> weak = weak_from_this();
  const int32_t result =
      volume_listener_->Listen(id, [weak](int32_t volume, bool muted) {
        if (auto self = weak.lock())
          self->OnVolumeChanged(volume, muted);
      });
  if (result != 0)
    return result;
  listening_ = true;
  return 0;
}

int32_t CAudioSoundEventListenerMac::uninit() {
  if (!volume_listener_)
    return -1;
  volume_listener_->Unlisten();
  {
    std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
    observers_.clear();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  device_id_ = kAudioObjectUnknown;
  listening_ = false;
  return 0;
}

bool CAudioSoundEventListenerMac::listening() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listening_;
}

int32_t CAudioSoundEventListenerMac::add_observer(
    std::weak_ptr<AudioSoundEventSink> observer) {
  const int32_t init = try_init();
  if (init != 0)
    RTC_LOG(LS_WARNING) << "try_init() fail";
  if (observer.expired()) {
    RTC_LOG(LS_WARNING) << "obs is expired.";
    return -1;
  }
  int32_t volume = -1;
  int32_t muted = -1;
  if (init == 0) {
    AudioDeviceID id;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      id = device_id_;
    }
    volume = volume_listener_->GetVolume(id);
    muted = volume_listener_->GetMute(id);
  }
  size_t count = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
    bool exist = false;
    for (const auto& w : observers_) {
      if (audio_listener_detail::SameWeakObserver(w, observer))
        exist = true;
    }
    if (!exist)
      observers_.push_back(observer);
    count = observers_.size();
    RTC_LOG(LS_WARNING) << "currently the number of observers is  " << count
                        << ", exist = " << (exist ? 1 : 0);
  }
  if (init != 0)
    return -1;
  if (executor_) {
    auto self = shared_from_this();
    executor_(
        [self, volume, muted] {
          self->notify_observers(volume, muted == 1, true,
                                 std::to_string(GetAudioDeviceID(self->uid_)));
        },
        1);
  }
  return static_cast<int32_t>(count);
}

int32_t CAudioSoundEventListenerMac::remove_observer(
    std::weak_ptr<AudioSoundEventSink> observer) {
  if (observer.expired()) {
    RTC_LOG(LS_WARNING) << "obs is expired.";
    return -1;
  }
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  bool exist = false;
  for (auto it = observers_.begin(); it != observers_.end(); ++it) {
    if (audio_listener_detail::SameWeakObserver(*it, observer)) {
      observers_.erase(it);
      exist = true;
      break;
    }
  }
  RTC_LOG(LS_WARNING) << "currently the number of observers is  "
                      << observers_.size() << ", exist = " << (exist ? 1 : 0);
  return exist ? static_cast<int32_t>(observers_.size()) : -1;
}

void CAudioSoundEventListenerMac::OnVolumeChanged(int32_t volume, bool muted) {
  if (!executor_)
    return;
  auto self = shared_from_this();
  executor_(
      [self, volume, muted] {
        self->notify_observers(volume, muted, true,
                               std::to_string(GetAudioDeviceID(self->uid_)));
      },
      1);
}

void CAudioSoundEventListenerMac::notify_observers(
    int32_t volume,
    bool muted,
    bool system,
    const std::string& device_id) {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    name = device_name_;
  }
  RTC_LOG(LS_WARNING) << "deivceId = " << uid_ << ", deviceName = " << name
                      << ", input = " << input_ << ", volume = " << volume
                      << ", mute = " << muted << ", system = " << system;
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  for (const auto& weak : observers_) {
    if (auto observer = weak.lock())
      observer->on_sound_event(volume, muted, system, input_, device_id);
  }
}

void CAudioSoundEventListenerMac::notify(int32_t volume,
                                         bool mute,
                                         bool system,
                                         const std::string& device_id) {
  if (!executor_)
    return;
  auto self = shared_from_this();
  executor_(
      [self, volume, mute, system, device_id] {
        self->notify_observers(volume, mute, system, device_id);
      },
      1);
}

}  // namespace vexo
