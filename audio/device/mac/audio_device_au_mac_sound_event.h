/*
 * The volume and mute listeners of one device in one direction.
 * CAudioUnitVolumeListener registers Core Audio listeners for the volume
 * scalar and the mute of the device (main element, or channels 1-3) and
 * calls its callback when either value really changed.
 * CAudioSoundEventListenerMac is the sound listener of one device UID: it
 * owns a volume listener and passes each change, and the current state
 * whenever an observer is added, to its observers on the executor's thread.
 */
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_SOUND_EVENT_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_SOUND_EVENT_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device/mac/audio_device_au_mac_system_event.h"
#include "audio/device/mac/core_audio_types.h"

namespace vexo {

using IAudioSoundEventObserver = AudioSoundEventSink;

// Always owned by a shared pointer: its Core Audio procedures hold it weakly.
class CAudioUnitVolumeListener
    : public std::enable_shared_from_this<CAudioUnitVolumeListener> {
 public:
  using Callback = std::function<void(int32_t volume, bool muted)>;

  explicit CAudioUnitVolumeListener(AudioObjectPropertyScope scope);
  virtual ~CAudioUnitVolumeListener();

  // 0 when the volume or the mute (or both) is watched; -1 otherwise.
  virtual int32_t Listen(AudioDeviceID id, Callback callback);
  // Removes the registrations; returns once no notification of them runs.
  virtual int32_t Unlisten();
  // 0-255, or -1.
  virtual int32_t GetVolume(AudioDeviceID id);
  // 1 muted, 0 not, -1 failure.
  virtual int32_t GetMute(AudioDeviceID id);

  AudioDeviceID audio_device_id() const { return audio_device_id_; }
  bool volume_listening() const { return volume_listen_success_ != 0; }
  bool mute_listening() const { return mute_listen_success_ != 0; }

  static OSStatus volume_listener_proc(
      AudioObjectID object_id,
      UInt32 count,
      const AudioObjectPropertyAddress* addresses,
      void* client);

 private:
  using Registration = AudioListenerRegistration<CAudioUnitVolumeListener>;
  OSStatus ListenMute(AudioDeviceID id);
  OSStatus ListenVolume(AudioDeviceID id);
  void UnlistenMute(AudioDeviceID id);
  void UnlistenVolume(AudioDeviceID id);
  void OnPropertyChanged(AudioObjectID object_id);

  const AudioObjectPropertyScope scope_;
  AudioDeviceID audio_device_id_ = kAudioObjectUnknown;
  std::mutex callback_mutex_;
  Callback callback_;
  int32_t last_volume_ = -1;
  int32_t last_mute_ = -1;
  int32_t volume_listen_success_ = 0;
  int32_t mute_listen_success_ = 0;
  // The element the volume listener was added on (0, or 1-3 each).
  std::vector<AudioObjectPropertyElement> volume_elements_;
  std::unique_ptr<Registration> registration_;
};

class CAudioSoundEventListenerMac
    : public IAudioEventListener,
      public std::enable_shared_from_this<CAudioSoundEventListenerMac> {
 public:
  CAudioSoundEventListenerMac(bool input,
                              std::string uid,
                              AudioDeviceExecutor executor);
  ~CAudioSoundEventListenerMac() override;

  int32_t try_init() override;
  int32_t uninit() override;
  std::string name() const override { return uid_; }
  bool has_executor() const override { return static_cast<bool>(executor_); }
  // The number of observers; -1 when the observer has gone or listening
  // could not start (the observer is kept then, for a later start).
  virtual int32_t add_observer(std::weak_ptr<AudioSoundEventSink> observer);
  virtual int32_t remove_observer(std::weak_ptr<AudioSoundEventSink> observer);

  // Queues a notification of every live observer through the executor, with
  // the given device id text.
  void notify(int32_t volume,
              bool mute,
              bool system,
              const std::string& device_id);

  bool input() const { return input_; }
  const std::string& uid() const { return uid_; }
  bool listening() const;
  CAudioUnitVolumeListener* volume_listener() const {
    return volume_listener_.get();
  }

 private:
  void OnVolumeChanged(int32_t volume, bool muted);
  void notify_observers(int32_t volume,
                        bool muted,
                        bool system,
                        const std::string& device_id);

  const bool input_;
  const std::string uid_;
  AudioDeviceExecutor executor_;
  std::shared_ptr<CAudioUnitVolumeListener> volume_listener_;
  mutable std::mutex mutex_;
  std::string device_name_;
  AudioDeviceID device_id_ = kAudioObjectUnknown;
  bool listening_ = false;
  mutable std::recursive_mutex observers_mutex_;
  std::vector<std::weak_ptr<AudioSoundEventSink>> observers_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_AU_MAC_SOUND_EVENT_H_
