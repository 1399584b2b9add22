#include "audio/device/mac/audio_device_au_mac_system_event.h"

#include <utility>

namespace vexo {

CAudioSystemEventListenerMac::CAudioSystemEventListenerMac(
    AudioDeviceExecutor executor)
    : executor_(std::move(executor)) {}

int32_t CAudioSystemEventListenerMac::add_observer(
    std::weak_ptr<AudioSystemEventSink> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t n =
      audio_listener_detail::AddWeakObserver(&observers_, observer);
  if (n > 0)
    listening_ = true;
  return n;
}

int32_t CAudioSystemEventListenerMac::remove_observer(
    std::weak_ptr<AudioSystemEventSink> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  return audio_listener_detail::RemoveWeakObserver(&observers_, observer);
}

void CAudioSystemEventListenerMac::uninit() {
  std::lock_guard<std::mutex> lock(mutex_);
  listening_ = false;
}

bool CAudioSystemEventListenerMac::listening() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listening_;
}

void CAudioSystemEventListenerMac::notify(
    int32_t event_key,
    std::vector<VexoAudioDeviceInfo> delta,
    std::vector<VexoAudioDeviceInfo> before,
    std::vector<VexoAudioDeviceInfo> current) {
  std::vector<std::weak_ptr<AudioSystemEventSink>> observers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!listening_)
      return;
    observers = observers_;
  }
  if (!executor_)
    return;
  auto d = std::make_shared<std::vector<VexoAudioDeviceInfo>>(std::move(delta));
  auto b =
      std::make_shared<std::vector<VexoAudioDeviceInfo>>(std::move(before));
  auto c =
      std::make_shared<std::vector<VexoAudioDeviceInfo>>(std::move(current));
  executor_(
      [observers, event_key, d, b, c] {
        for (const auto& weak : observers) {
          if (auto sink = weak.lock())
            sink->on_system_event(event_key, *d, *b, *c);
        }
      },
      1);
}

}  // namespace vexo
