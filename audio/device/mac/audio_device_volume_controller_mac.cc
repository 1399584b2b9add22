#include "audio/device/mac/audio_device_volume_controller_mac.h"

namespace vexo {

int32_t AudioDeviceVolumeControllerMac::init(AudioDeviceEventObserver*) {
  return 0;
}

int32_t AudioDeviceVolumeControllerMac::terminate() {
  return 0;
}

int32_t AudioDeviceVolumeControllerMac::set_volume(const std::string&,
                                                   int32_t,
                                                   uint32_t) {
  return ReportNoPlatformDevice("set_volume");
}

int32_t AudioDeviceVolumeControllerMac::get_volume(const std::string&,
                                                   int32_t,
                                                   uint32_t*) {
  return ReportNoPlatformDevice("get_volume");
}

int32_t AudioDeviceVolumeControllerMac::set_mute(const std::string&,
                                                 int32_t,
                                                 bool) {
  return ReportNoPlatformDevice("set_mute");
}

int32_t AudioDeviceVolumeControllerMac::get_mute(const std::string&,
                                                 int32_t,
                                                 bool*) {
  return ReportNoPlatformDevice("get_mute");
}

int32_t AudioDeviceVolumeControllerMac::volume_is_available(const std::string&,
                                                            int32_t,
                                                            bool* available) {
  if (available != nullptr)
    *available = false;
  return ReportNoPlatformDevice("volume_is_available");
}

int32_t AudioDeviceVolumeControllerMac::mute_is_available(const std::string&,
                                                          int32_t,
                                                          bool* available) {
  if (available != nullptr)
    *available = false;
  return ReportNoPlatformDevice("mute_is_available");
}

void AudioDeviceVolumeControllerMac::update_info_for_system_event(
    int32_t,
    int32_t,
    const std::string&) {}

}  // namespace vexo
