#include "audio/device/audio_device_parameters.h"

namespace vexo {

const char* AudioLayerName(int32_t layer) {
  static const char* const kNames[] = {
      "PlatformDefaultAudio",
      "WindowsCoreAudio",
      "WindowsCoreAudio2",
      "LinuxAlsaAudio",
      "LinuxPulseAudio",
      "AndroidJavaAudio",
      "AndroidOpenSLESAudio",
      "AndroidJavaInputAndOpenSLESOutputAudio",
      "AndroidAAudioAudio",
      "AndroidJavaInputAndAAudioOutputAudio",
      "MacHALAudio",
      "MacAudioUnitAudio",
      "IOSAudioSoloUnitAudio",
      "IOSAudioDualUnitAudio",
      "DummyAudio",
      "PlatformExternalAudio",
  };
  if (layer >= 0 && layer <= 15)
    return kNames[layer];
  return "unknown";
}

const char* DeviceTypeName(int32_t type) {
  switch (type) {
    case kDeviceTypePlayout:
      return "render_device";
    case kDeviceTypeRecord:
      return "record_device";
    case kDeviceTypeShare:
      return "share_device";
    default:
      return "unknown";
  }
}

}  // namespace vexo
