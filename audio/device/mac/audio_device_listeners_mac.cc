#include "audio/device/mac/audio_device_listeners_mac.h"

#include <algorithm>
#include <utility>

namespace vexo {
namespace {

template <class T>
bool SameWeakObserver(const std::weak_ptr<T>& a, const std::weak_ptr<T>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

template <class T>
int32_t AddWeakObserver(std::vector<std::weak_ptr<T>>* list,
                        const std::weak_ptr<T>& observer) {
  if (observer.expired())
    return -1;
  list->erase(
      std::remove_if(list->begin(), list->end(),
                     [](const std::weak_ptr<T>& w) { return w.expired(); }),
      list->end());
  for (const auto& w : *list) {
    if (SameWeakObserver(w, observer))
      return static_cast<int32_t>(list->size());
  }
  list->push_back(observer);
  return static_cast<int32_t>(list->size());
}

template <class T>
int32_t RemoveWeakObserver(std::vector<std::weak_ptr<T>>* list,
                           const std::weak_ptr<T>& observer) {
  if (observer.expired())
    return -1;
  list->erase(std::remove_if(list->begin(), list->end(),
                             [&](const std::weak_ptr<T>& w) {
                               return w.expired() ||
                                      SameWeakObserver(w, observer);
                             }),
              list->end());
  return static_cast<int32_t>(list->size());
}

}  // namespace

CAudioSoundEventListenerMac::CAudioSoundEventListenerMac(
    bool input,
    std::string uid,
    AudioDeviceExecutor executor)
    : input_(input), uid_(std::move(uid)), executor_(std::move(executor)) {}

int32_t CAudioSoundEventListenerMac::add_observer(
    std::weak_ptr<AudioSoundEventSink> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t n = AddWeakObserver(&observers_, observer);
  if (n > 0)
    listening_ = true;
  return n;
}

int32_t CAudioSoundEventListenerMac::remove_observer(
    std::weak_ptr<AudioSoundEventSink> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  return RemoveWeakObserver(&observers_, observer);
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

CAudioSystemEventListenerMac::CAudioSystemEventListenerMac(
    AudioDeviceExecutor executor)
    : executor_(std::move(executor)) {}

int32_t CAudioSystemEventListenerMac::add_observer(
    std::weak_ptr<AudioSystemEventSink> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t n = AddWeakObserver(&observers_, observer);
  if (n > 0)
    listening_ = true;
  return n;
}

int32_t CAudioSystemEventListenerMac::remove_observer(
    std::weak_ptr<AudioSystemEventSink> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  return RemoveWeakObserver(&observers_, observer);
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
