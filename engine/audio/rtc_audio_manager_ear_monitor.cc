#include "engine/audio/rtc_audio_manager_ear_monitor.h"

#include "audio/engine/vae_audio_engine.h"
#include "audio/engine/vae_engine_options.h"
#include "base/media/vae_audio_types.h"

namespace vexo {

void SoftwareEarMonitor::Enable(int32_t mode) {
  if (engine_)
    engine_->set_value(kEngineOptEnableEarMonitor, VaeValue(mode == 1));
}

void SoftwareEarMonitor::SetVolume(int32_t volume) {
  if (engine_)
    engine_->set_value(kEngineOptHeadsetMonitorGain, VaeValue(volume));
}

void HardwareEarMonitor::Enable(int32_t mode) {
  if (engine_)
    engine_->set_value(kEngineOptEnableHeadsetEarBack, VaeValue(mode == 1));
}

void HardwareEarMonitor::SetVolume(int32_t volume) {
  if (engine_)
    engine_->set_value(kEngineOptSetEarBackVolume, VaeValue(volume));
}

std::string HardwareEarMonitorOpenListKey(const std::string& app_id) {
  return app_id + "hardware_ear_monitor_in_openlist";
}

}  // namespace vexo
