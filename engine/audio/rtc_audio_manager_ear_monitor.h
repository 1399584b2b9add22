// Ear monitoring: the user hears their own microphone in the headphones.
// The audio engine offers a software path (the capture mixed into the
// playout) and a hardware path (headset ear-back) of some devices. Each kind
// only sets its two engine options; the audio manager keeps the mode and
// volume and picks the kind.
#ifndef ENGINE_AUDIO_RTC_AUDIO_MANAGER_EAR_MONITOR_H_
#define ENGINE_AUDIO_RTC_AUDIO_MANAGER_EAR_MONITOR_H_

#include <cstdint>
#include <string>

namespace vexo {

class IVexoAudioEngine;

class EarMonitor {
 public:
  virtual ~EarMonitor() = default;
  // Mode 1 is on, any other value off.
  virtual void Enable(int32_t mode) = 0;
  virtual void SetVolume(int32_t volume) = 0;
};

// Engine options 41 (ear monitor on) and 34 (headset monitor gain).
class SoftwareEarMonitor : public EarMonitor {
 public:
  explicit SoftwareEarMonitor(IVexoAudioEngine* engine) : engine_(engine) {}
  void Enable(int32_t mode) override;
  void SetVolume(int32_t volume) override;

 private:
  IVexoAudioEngine* const engine_;
};

// Engine options 15 (headset ear-back on) and 24 (ear-back volume).
class HardwareEarMonitor : public EarMonitor {
 public:
  explicit HardwareEarMonitor(IVexoAudioEngine* engine) : engine_(engine) {}
  void Enable(int32_t mode) override;
  void SetVolume(int32_t volume) override;

 private:
  IVexoAudioEngine* const engine_;
};

// The persistent-cache key of the open-list flag of an application.
std::string HardwareEarMonitorOpenListKey(const std::string& app_id);

}  // namespace vexo

#endif  // ENGINE_AUDIO_RTC_AUDIO_MANAGER_EAR_MONITOR_H_
