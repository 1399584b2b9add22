/*
 * The platform listener of the system's device list and default devices,
 * and what it shares with the per-device sound listeners: the executor that
 * hands notification work to the device event proxy's thread (mode 1,
 * asynchronous; mode 0 waits) and the weakly held observer lists.
 *
 * The system listener registers Core Audio property listeners on the system
 * object; its procedures hand the work to the executor.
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

#include "audio/device/mac/core_audio_types.h"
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

using IAudioSystemEventObserver = AudioSystemEventSink;

// What the system listener and the per-device sound listeners share.
class IAudioEventListener {
 public:
  virtual ~IAudioEventListener() = default;
  // Starts listening; 0 when already listening.
  virtual int32_t try_init() = 0;
  // Stops listening and forgets every observer.
  virtual int32_t uninit() = 0;
  virtual std::string name() const = 0;
  virtual bool has_executor() const = 0;
};

// The snapshot updates of the system listener.
class IAudioSystemDeviceUpdater {
 public:
  virtual ~IAudioSystemDeviceUpdater() = default;
  virtual void update_input_devices() = 0;
  virtual void update_output_devices() = 0;
  virtual void update_default_input_device() = 0;
  virtual void update_default_output_device() = 0;
};

// The Core Audio procedures of a listener get one of these as client data:
// it holds the listener weakly, so a notification that races with the
// listener's destruction finds it gone and does nothing. The listener frees
// it only after the procedures are removed (a removal returns once a running
// notification has returned).
template <class Listener>
struct AudioListenerRegistration {
  std::weak_ptr<Listener> listener;
};

// Text form of a device description in the listener logs.
std::string DeviceInfoToString(const VexoAudioDeviceInfo& info);

// Watches the system object for device-list and default-device changes,
// keeps a snapshot of the input and output devices and the two defaults
// (each record's deviceId is the decimal AudioDeviceID) and tells its
// observers what changed: 5102/5103 input devices added/removed, 5106/5107
// output devices added/removed, 5000/5104 default input/output changed.
// Always owned by a shared pointer. The snapshot is changed on the executor's
// thread only (and by the first fill in try_init).
class CAudioSystemEventListenerMac
    : public IAudioEventListener,
      public IAudioSystemDeviceUpdater,
      public std::enable_shared_from_this<CAudioSystemEventListenerMac> {
 public:
  explicit CAudioSystemEventListenerMac(AudioDeviceExecutor executor);
  ~CAudioSystemEventListenerMac() override;

  int32_t try_init() override { return listen_system_event(); }
  int32_t uninit() override { return unlisten_system_event(); }
  std::string name() const override { return "[SYSTEM]"; }
  bool has_executor() const override { return static_cast<bool>(executor_); }
  // The number of observers; -1 when the observer has gone or listening
  // could not start (the observer is kept then, for a later start).
  virtual int32_t add_observer(std::weak_ptr<AudioSystemEventSink> observer);
  virtual int32_t remove_observer(std::weak_ptr<AudioSystemEventSink> observer);

  int32_t listen_system_event();
  int32_t unlisten_system_event();

  void update_input_devices() override;
  void update_output_devices() override;
  void update_default_input_device() override;
  void update_default_output_device() override;

  // The handlers of the three notifications.
  void on_device_change();
  void on_default_input_device_change();
  void on_default_output_device_change();

  // Queues a notification of every live observer through the executor.
  void notify(int32_t event_key,
              std::vector<VexoAudioDeviceInfo> delta,
              std::vector<VexoAudioDeviceInfo> before,
              std::vector<VexoAudioDeviceInfo> current);

  bool listening() const;
  // The snapshot, for tests (read on the executor's thread or when idle).
  std::vector<VexoAudioDeviceInfo> input_devices() const;
  std::vector<VexoAudioDeviceInfo> output_devices() const;
  VexoAudioDeviceInfo default_input() const;
  VexoAudioDeviceInfo default_output() const;

  static OSStatus devices_listener_proc(
      AudioObjectID object_id,
      UInt32 count,
      const AudioObjectPropertyAddress* addresses,
      void* client);
  static OSStatus default_input_listener_proc(
      AudioObjectID object_id,
      UInt32 count,
      const AudioObjectPropertyAddress* addresses,
      void* client);
  static OSStatus default_output_listener_proc(
      AudioObjectID object_id,
      UInt32 count,
      const AudioObjectPropertyAddress* addresses,
      void* client);

 private:
  using Registration = AudioListenerRegistration<CAudioSystemEventListenerMac>;
  void notify_observers(int32_t event_key,
                        const std::vector<VexoAudioDeviceInfo>& delta,
                        const std::vector<VexoAudioDeviceInfo>& before,
                        const std::vector<VexoAudioDeviceInfo>& current);
  void update_devices(bool input);
  void update_default_device(bool input);
  void on_default_device_change(bool input);

  AudioDeviceExecutor executor_;
  // Guards the snapshot against the test readers.
  mutable std::mutex snapshot_mutex_;
  std::vector<VexoAudioDeviceInfo> input_devices_;
  std::vector<VexoAudioDeviceInfo> output_devices_;
  VexoAudioDeviceInfo default_input_;
  VexoAudioDeviceInfo default_output_;
  mutable std::recursive_mutex observers_mutex_;
  std::vector<std::weak_ptr<AudioSystemEventSink>> observers_;
  mutable std::mutex state_mutex_;
  bool listening_ = false;
  // Registrations added so far (the client data of the procedures).
  std::unique_ptr<Registration> registration_;
  bool registered_[3] = {false, false, false};
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_SYSTEM_EVENT_H_
