#include "audio/device/mac/audio_device_au_mac_sound_event.h"

#include <utility>

namespace vexo {

CAudioSoundEventListenerMac::CAudioSoundEventListenerMac(
    bool input,
    std::string uid,
    AudioDeviceExecutor executor)
    : input_(input), uid_(std::move(uid)), executor_(std::move(executor)) {}

int32_t CAudioSoundEventListenerMac::add_observer(
    std::weak_ptr<AudioSoundEventSink> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t n =
      audio_listener_detail::AddWeakObserver(&observers_, observer);
  if (n > 0)
    listening_ = true;
  return n;
}

int32_t CAudioSoundEventListenerMac::remove_observer(
    std::weak_ptr<AudioSoundEventSink> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  return audio_listener_detail::RemoveWeakObserver(&observers_, observer);
}

void CAudioSoundEventListenerMac::uninit() {
  std::lock_guard<std::mutex> lock(mutex_);
  listening_ = false;
}

bool CAudioSoundEventListenerMac::listening() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listening_;
}

void CAudioSoundEventListenerMac::notify(int32_t volume,
                                         bool mute,
                                         bool system,
                                         const std::string& device_id) {
  std::vector<std::weak_ptr<AudioSoundEventSink>> observers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!listening_)
      return;
    observers = observers_;
  }
  if (!executor_)
    return;
  const bool input = input_;
  executor_(
      [observers, volume, mute, system, input, device_id] {
        for (const auto& weak : observers) {
          if (auto sink = weak.lock())
            sink->on_sound_event(volume, mute, system, input, device_id);
        }
      },
      1);
}

}  // namespace vexo
