/*
 * The platform listener of one device's volume and mute in one direction;
 * its notifications reach the observers through the executor it was given.
 *
 * There is no platform notification source behind it yet: nothing calls
 * notify until the platform half feeds it.
 */
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_SOUND_EVENT_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_SOUND_EVENT_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device/mac/audio_device_au_mac_system_event.h"

namespace vexo {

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

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_SOUND_EVENT_H_
