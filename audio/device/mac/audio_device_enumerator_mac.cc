#include "audio/device/mac/audio_device_enumerator_mac.h"

namespace vexo {

int32_t AudioDeviceEnumeratorMac::init(AudioDeviceEventObserver*) {
  return 0;
}

int32_t AudioDeviceEnumeratorMac::get_device_count(int32_t direction) const {
  if (direction != 0 && direction != 1)
    return -2;
  return 0;
}

int32_t AudioDeviceEnumeratorMac::get_device_by_index(int32_t direction,
                                                      int32_t,
                                                      std::string*,
                                                      std::string*) const {
  if (direction != 0 && direction != 1)
    return -2;
  return ReportNoPlatformDevice("get_device_by_index");
}

int32_t AudioDeviceEnumeratorMac::get_device_info(int32_t direction,
                                                  const std::string&,
                                                  VexoAudioDeviceInfo*) const {
  if (direction != 0 && direction != 1)
    return -2;
  return ReportNoPlatformDevice("get_device_info");
}

int32_t AudioDeviceEnumeratorMac::get_device_by_option(int32_t direction,
                                                       int32_t option,
                                                       std::string*,
                                                       std::string*) const {
  if ((direction != 0 && direction != 1) || (option != 0 && option != 1))
    return -2;
  return ReportNoPlatformDevice("get_device_by_option");
}

int32_t AudioDeviceEnumeratorMac::update_current_device_info(
    int32_t,
    const std::string&) {
  return ReportNoPlatformDevice("update_current_device_info");
}

int32_t AudioDeviceEnumeratorMac::update_info_for_system_event(
    int32_t,
    int32_t,
    const std::string&) {
  return 0;
}

}  // namespace vexo
