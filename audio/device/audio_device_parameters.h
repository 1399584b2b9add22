// The device configuration record: the formats, mode and keyed options of
// the current devices. The device manager owns it (and rewrites it when it
// reconfigures); the device module and its devices read it.
#ifndef AUDIO_DEVICE_AUDIO_DEVICE_PARAMETERS_H_
#define AUDIO_DEVICE_AUDIO_DEVICE_PARAMETERS_H_

#include <stdint.h>

#include <unordered_map>

#include "audio/device/vae_device_option_value.h"

namespace vexo {

struct AudioDeviceParameters {
  int32_t playout_sample_rate = 0;
  int64_t playout_channels = 0;
  int64_t playout_frames_per_10ms = 0;
  int32_t record_sample_rate = 0;
  int64_t record_channels = 0;
  int64_t record_frames_per_10ms = 0;
  bool media_mode = false;
  int32_t record_frame_size_ms = -1;  // -1: not set
  std::unordered_map<int32_t, VaeDeviceOptionValue> device_options;
};

// Device option keys with a meaning on the device side.
constexpr int32_t kDeviceOptionSuppressRecordingCheck = 1000;
constexpr int32_t kDeviceOptionDriverInstalled = 1002;
constexpr int32_t kDeviceOptionPlayoutDeviceId = 1003;
constexpr int32_t kDeviceOptionSetSystemDefault = 1006;

// Audio layers of the device module: 0, 11 and 15 are made by
// reset_audio_layer; 14 is the remembered layer before the first reset.
using AudioLayer = int32_t;
constexpr int32_t kPlatformDefaultAudio = 0;
constexpr int32_t kMacAudioUnitAudio = 11;
constexpr int32_t kUnsetAudioLayer = 14;
constexpr int32_t kPlatformExternalAudio = 15;

// The audio layer's name ("unknown" above 15).
const char* AudioLayerName(int32_t layer);

// Device types of the device operations.
constexpr int32_t kDeviceTypePlayout = 0;
constexpr int32_t kDeviceTypeRecord = 1;
constexpr int32_t kDeviceTypeShare = 2;

// "render_device", "record_device", "share_device" or "unknown".
const char* DeviceTypeName(int32_t type);

}  // namespace vexo

#endif  // AUDIO_DEVICE_AUDIO_DEVICE_PARAMETERS_H_
