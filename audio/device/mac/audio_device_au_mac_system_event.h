/*
 * The platform listener of the system's device list and default devices,
 * and what it shares with the per-device sound listeners: the executor that
 * hands notification work to the device event proxy's thread (mode 1,
 * asynchronous; mode 0 waits) and the weakly held observer lists.
 *
 * There is no platform notification source behind it yet: nothing calls
 * notify until the platform half feeds it.
 */
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_SYSTEM_EVENT_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_SYSTEM_EVENT_H_

#include <stdint.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device/vexo_audio_device_info.h"

namespace vexo {

// (task, mode): mode 0 runs the task on the event thread and waits, mode 1
// queues it there.
using AudioDeviceExecutor =
    std::function<void(std::function<void()> task, int32_t mode)>;

class AudioSoundEventSink {
 public:
  virtual ~AudioSoundEventSink() = default;
  // Volume on the listener's 0..255 scale; `device_id` is the numeric
  // device id in decimal.
  virtual void on_sound_event(int32_t volume,
                              bool mute,
                              bool system,
                              bool input,
                              const std::string& device_id) = 0;
};

class AudioSystemEventSink {
 public:
  virtual ~AudioSystemEventSink() = default;
  virtual void on_system_event(
      int32_t event_key,
      const std::vector<VexoAudioDeviceInfo>& delta,
      const std::vector<VexoAudioDeviceInfo>& before,
      const std::vector<VexoAudioDeviceInfo>& current) = 0;
};

namespace audio_listener_detail {

template <class T>
inline bool SameWeakObserver(const std::weak_ptr<T>& a,
                             const std::weak_ptr<T>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

template <class T>
inline int32_t AddWeakObserver(std::vector<std::weak_ptr<T>>* list,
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
inline int32_t RemoveWeakObserver(std::vector<std::weak_ptr<T>>* list,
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

}  // namespace audio_listener_detail

class CAudioSystemEventListenerMac {
 public:
  explicit CAudioSystemEventListenerMac(AudioDeviceExecutor executor);
  virtual ~CAudioSystemEventListenerMac() = default;

  virtual int32_t add_observer(std::weak_ptr<AudioSystemEventSink> observer);
  virtual int32_t remove_observer(std::weak_ptr<AudioSystemEventSink> observer);
  virtual void uninit();

  // A device-list or default-device change (keys 5000, 5104, 5102, 5103,
  // 5106, 5107): queued to every live observer through the executor.
  void notify(int32_t event_key,
              std::vector<VexoAudioDeviceInfo> delta,
              std::vector<VexoAudioDeviceInfo> before,
              std::vector<VexoAudioDeviceInfo> current);

  bool listening() const;

 private:
  AudioDeviceExecutor executor_;
  mutable std::mutex mutex_;
  bool listening_ = false;
  std::vector<std::weak_ptr<AudioSystemEventSink>> observers_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_SYSTEM_EVENT_H_
