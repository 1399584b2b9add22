// The audio manager's records of known audio devices, the observers of the
// device lists and device volumes, and the platform hooks of the audio
// manager (which do nothing on this platform).
#ifndef ENGINE_AUDIO_RTC_AUDIO_MANAGER_DEVICES_H_
#define ENGINE_AUDIO_RTC_AUDIO_MANAGER_DEVICES_H_

#include <cstdint>
#include <memory>

#include "audio/device/vexo_audio_device_info.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class IVexoAudioEngine;

// One known device, copied by value.
struct AudioDeviceRecord {
  char device_id[kVexoAudioDeviceTextSize] = {};
  char device_name[kVexoAudioDeviceTextSize] = {};
  char container_id[kVexoAudioDeviceTextSize] = {};
  uint8_t vid_pid[16] = {};
  // 1 built-in, 2 Bluetooth, 3 and 4 Bluetooth with the first or second flag
  // after the status, 5 display audio, 6 virtual, 0 other.
  int32_t kind = 0;
  int32_t volume_settable = -1;  // 1, 0, or -1 unknown
  bool is_current = false;
};

// The record of the engine's device information. For the Render and Capture
// flows `is_current` tells whether the id is that of the current device of
// the flow; for other flows it stays false.
AudioDeviceRecord MakeAudioDeviceRecord(
    const VexoAudioDeviceInfo& info,
    const AudioDeviceRecord& current_playout,
    const AudioDeviceRecord& current_capture);

// Events of OnAudioDeviceListChanged.
enum AudioDeviceListEvent : int32_t {
  kSystemEventAddInput = 0,
  kSystemEventRemoveInput = 1,
  kSystemEventAddOutput = 2,
  kSystemEventRemoveOutput = 3,
  kSystemEventDefaultPlayoutChanged = 4,
  kSystemEventDefaultCaptureChanged = 5,
};
// "kSystemEvent_AddInput" ... ; "kSystemEvent_Uknown" for other values.
const char* AudioDeviceListEventName(int32_t event);

// Told of device list changes (called with the manager's device list lock
// held, on the audio engine's callback thread). `list_a` holds `count_a`
// records (the devices before the change, a removed device last), `list_b`
// `count_b` (the devices after it); both point into one array for adds and
// removals.
class AudioDeviceListObserver {
 public:
  virtual ~AudioDeviceListObserver() = default;
  virtual void OnAudioDeviceListChanged(int32_t event,
                                        const AudioDeviceRecord* changed,
                                        int32_t changed_count,
                                        const AudioDeviceRecord* list_a,
                                        int32_t count_a,
                                        const AudioDeviceRecord* list_b,
                                        int32_t count_b) = 0;
};

// Told of a device's volume changes.
class AudioDeviceVolumeObserver {
 public:
  virtual ~AudioDeviceVolumeObserver() = default;
  virtual void OnDeviceVolumeChanged(int32_t volume,
                                     bool muted,
                                     bool system) = 0;
};

// The platform audio hook object the manager makes at start-up: told of
// routes, recording and configuration changes. Nothing on this platform.
class PlatformAudioHook {
 public:
  virtual ~PlatformAudioHook() = default;
  virtual void Start() {}
  virtual void Stop() {}
  virtual void OnAudioRouteChanged(int32_t route) { (void)route; }
  virtual void OnRecordingStarted() {}
  virtual void OnRecordingStopped() {}
  virtual void OnCaptureStarting() {}
  virtual void OnConfigurationChanged() {}
};

// The platform hook provider the audio manager factory hands over; it makes
// the audio hook object. Without one the manager does not start.
class AudioPlatformHooks {
 public:
  virtual ~AudioPlatformHooks() = default;
  virtual std::shared_ptr<PlatformAudioHook> MakeAudioHook(
      const EngineContextRef& context,
      IVexoAudioEngine* engine);
};

// The platform device hook; the factory that would make one yields none on
// this platform.
class PlatformDeviceHook {
 public:
  virtual ~PlatformDeviceHook() = default;
  virtual void Stop() {}
};
class PlatformDeviceHookObserver {
 public:
  virtual ~PlatformDeviceHookObserver() = default;
};

}  // namespace vexo

#endif  // ENGINE_AUDIO_RTC_AUDIO_MANAGER_DEVICES_H_
