/*
 * The platform listeners the device event proxy owns: one sound listener per
 * watched device (volume and mute of that device) and one system listener
 * (devices added or removed, default devices changed). Each hands its
 * notification work to the executor it was given (mode 1, asynchronous), so
 * that it reaches the observers on the proxy's event thread. Observers are
 * held weakly.
 *
 * There is no platform notification source behind them yet: nothing calls
 * notify until the platform half feeds them.
 */
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_LISTENERS_MAC_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_LISTENERS_MAC_H_

#include <stdint.h>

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

class CAudioSoundEventListenerMac {
 public:
  CAudioSoundEventListenerMac(bool input,
                              std::string uid,
                              AudioDeviceExecutor executor);
  virtual ~CAudioSoundEventListenerMac() = default;

  // The number of observers, or -1 when the observer has expired.
  virtual int32_t add_observer(std::weak_ptr<AudioSoundEventSink> observer);
  virtual int32_t remove_observer(std::weak_ptr<AudioSoundEventSink> observer);
  // Stops listening; the object stays usable.
  virtual void uninit();

  // A volume or mute change of the watched device: queued to every live
  // observer through the executor.
  void notify(int32_t volume,
              bool mute,
              bool system,
              const std::string& device_id);

  bool input() const { return input_; }
  const std::string& uid() const { return uid_; }
  bool listening() const;

 private:
  const bool input_;
  const std::string uid_;
  AudioDeviceExecutor executor_;
  mutable std::mutex mutex_;
  bool listening_ = false;
  std::vector<std::weak_ptr<AudioSoundEventSink>> observers_;
};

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

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_LISTENERS_MAC_H_
