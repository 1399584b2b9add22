/*
 * Carries the platform's audio-device notifications to the rest of the
 * system. The proxy owns the platform listeners (one sound listener per
 * watched device, one system listener), gives each an executor that moves
 * its work onto the proxy's event thread "VAEDeviceEventThread", and turns
 * every notification into a media-engine message (type 9) handed to each
 * registered AudioDeviceEventObserver through on_event.
 *
 * Registration operations run on the event thread while the caller waits;
 * they answer -1 when the thread has stopped and their work did not run.
 * Observer list, maps and listener pointers are touched only on the event
 * thread.
 */
#ifndef AUDIO_DEVICE_AUDIO_DEVICE_EVENT_PROXY_H_
#define AUDIO_DEVICE_AUDIO_DEVICE_EVENT_PROXY_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/device/audio_device_event_observer.h"
#include "audio/device/mac/audio_device_au_mac_sound_event.h"
#include "audio/device/mac/audio_device_au_mac_system_event.h"

namespace rtc {
class Thread;
}

namespace vexo {

// Event keys of watched devices' volume or mute changes.
constexpr int32_t kEventRecordVolumeChanged = 5110;
constexpr int32_t kEventPlayoutVolumeChanged = 5111;

// The object a sound listener notifies; forwards to its callback slot.
class SoundEventObserver : public AudioSoundEventSink {
 public:
  using Callback = std::function<
      void(int32_t, bool, bool, bool, const std::string& device_id)>;
  void set_callback(Callback callback) { callback_ = std::move(callback); }
  void on_sound_event(int32_t volume,
                      bool mute,
                      bool system,
                      bool input,
                      const std::string& device_id) override;

 private:
  Callback callback_;
};

// The object the system listener notifies; forwards to its callback slot.
class SystemEventObserver : public AudioSystemEventSink {
 public:
  using Callback =
      std::function<void(int32_t,
                         const std::vector<VexoAudioDeviceInfo>& delta,
                         const std::vector<VexoAudioDeviceInfo>& before,
                         const std::vector<VexoAudioDeviceInfo>& current)>;
  void set_callback(Callback callback) { callback_ = std::move(callback); }
  void on_system_event(
      int32_t event_key,
      const std::vector<VexoAudioDeviceInfo>& delta,
      const std::vector<VexoAudioDeviceInfo>& before,
      const std::vector<VexoAudioDeviceInfo>& current) override;

 private:
  Callback callback_;
};

class CAudioEventListenerProxy
    : public std::enable_shared_from_this<CAudioEventListenerProxy> {
 public:
  // How the proxy reaches the platform: the unique id of a numeric device
  // id and the listeners it creates. The defaults are the platform's.
  struct Platform {
    std::function<std::string(uint32_t device_id)> device_uid;
    std::function<std::shared_ptr<CAudioSoundEventListenerMac>(
        bool input,
        const std::string& uid,
        AudioDeviceExecutor executor)>
        make_sound_listener;
    std::function<std::shared_ptr<CAudioSystemEventListenerMac>(
        AudioDeviceExecutor executor)>
        make_system_listener;
  };
  static Platform DefaultPlatform();

  static std::shared_ptr<CAudioEventListenerProxy> Create();
  static std::shared_ptr<CAudioEventListenerProxy> Create(Platform platform);
  ~CAudioEventListenerProxy();

  CAudioEventListenerProxy(const CAudioEventListenerProxy&) = delete;
  CAudioEventListenerProxy& operator=(const CAudioEventListenerProxy&) = delete;

  int32_t init();
  int32_t uninit();
  int32_t reset();
  bool is_initialized() const { return initialized_.load(); }
  int32_t register_playout_sound_notification(const std::string& device_id,
                                              bool registered);
  int32_t register_record_sound_notification(const std::string& device_id,
                                             bool registered);
  int32_t register_system_notification(bool registered);
  int32_t add_event_observer(AudioDeviceEventObserver* observer);
  int32_t remove_event_observer(AudioDeviceEventObserver* observer);
  // The body of the listeners' executor.
  void execute_task(std::function<void()> task, int32_t mode);

  // For tests: the listeners the proxy currently holds.
  std::shared_ptr<CAudioSystemEventListenerMac> system_listener_for_testing();
  std::shared_ptr<CAudioSoundEventListenerMac> sound_listener_for_testing(
      bool input,
      const std::string& uid);

 private:
  struct SoundEntry {
    std::shared_ptr<CAudioSoundEventListenerMac> listener;
    std::shared_ptr<SoundEventObserver> observer;
  };
  using SoundMap = std::unordered_map<std::string, SoundEntry>;

  explicit CAudioEventListenerProxy(Platform platform);

  // Runs `body` on the event thread and waits; false when it did not run.
  bool run_on_event_thread(const std::function<void()>& body);
  int32_t register_sound(bool input,
                         const std::string& device_id,
                         bool registered);
  void forward_sound(bool input,
                     int32_t volume,
                     bool mute,
                     bool system,
                     const std::string& device_id);
  void forward_system(int32_t event_key,
                      const std::vector<VexoAudioDeviceInfo>& delta);
  void unlisten_all();
  AudioDeviceExecutor executor();

  Platform platform_;
  std::atomic<bool> initialized_{false};
  std::unique_ptr<rtc::Thread> event_thread_;
  std::vector<AudioDeviceEventObserver*> observers_;
  SoundMap record_entries_;
  SoundMap playout_entries_;
  std::shared_ptr<CAudioSystemEventListenerMac> system_listener_;
  std::shared_ptr<SystemEventObserver> system_observer_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_AUDIO_DEVICE_EVENT_PROXY_H_
