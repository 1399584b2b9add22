/*
 * The description of one audio device and the structured device event
 * record. Both are plain values: the description is a fixed-size record
 * without pointers so that the platform layer can fill it in place and every
 * layer can copy it by value without allocating.
 */
#ifndef AUDIO_DEVICE_VEXO_AUDIO_DEVICE_INFO_H_
#define AUDIO_DEVICE_VEXO_AUDIO_DEVICE_INFO_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace vexo {

// Size of each text buffer of VexoAudioDeviceInfo (511 octets and a NUL).
constexpr size_t kVexoAudioDeviceTextSize = 512;

enum class AudioDeviceFlow : int32_t { Render = 0, Capture = 1, Share = 2 };

enum class AudioDeviceStatus : int32_t {
  UNKNOWN = -1,
  NORMAL = 0,
  NOT_EXIST = 1,
  OCCUPIED_BY_OTHERS = 2,
};

enum class AudioDeviceProperty : int32_t {
  BUILTIN = 0,
  BLUETOOTH = 1,
  VIRTUAL = 2,
  USB = 3,
  DISPLAYAUDIO = 4,
  PCI = 5,
  AIRPLAY = 6,
};

// 0 means the control is available, 1 that it is not.
enum class AudioDeviceAbility : int32_t { ABLE = 0, UNABLE = 1 };

struct VexoAudioDeviceInfo {
  VexoAudioDeviceInfo();
  VexoAudioDeviceInfo(const VexoAudioDeviceInfo& other);
  VexoAudioDeviceInfo& operator=(const VexoAudioDeviceInfo& other);

  char deviceId[kVexoAudioDeviceTextSize];
  char deviceName[kVexoAudioDeviceTextSize];
  char containerId[kVexoAudioDeviceTextSize];
  int64_t vid;
  int64_t pid;
  int32_t deviceFlow;
  int32_t status;
  int32_t property;
  int32_t volumeGainAble;
  int32_t volumeSetAble;
  int32_t volumeMuteAble;
};

// Stores `text` in a device text buffer: at most 511 octets and a NUL.
void CopyAudioDeviceText(char (&buffer)[kVexoAudioDeviceTextSize],
                         const std::string& text);

// Names of the enumerations as the text form prints them.
const char* AudioDeviceFlowName(int32_t flow);  // padded to 10 characters
const char* AudioDeviceStatusName(int32_t status);
const char* AudioDevicePropertyName(int32_t property);
const char* AudioDeviceAbilityName(int32_t ability);

// The text form used in logs: every field in declaration order.
std::string AudioDeviceInfoToString(const VexoAudioDeviceInfo& info);

// Lower-case "%04x" of an id whose low 32 bits, read unsigned, are below
// 65536; "none" otherwise (a missing id is stored as -1).
std::string AudioDeviceIdHex(int64_t id);

// Device stages of the device event record.
enum VexoAudioDeviceStage : int32_t {
  kDeviceStageUnknown = -1,
  kDeviceStageInit = 1,
  kDeviceStageSetDevice = 2,
  kDeviceStageInitializeDevice = 3,
  kDeviceStageStartDevice = 4,
  kDeviceStageStopDevice = 5,
  kDeviceStageRestart = 24,
  kDeviceStageSystemDefaultChanged = 30,
  kDeviceStageDeviceAdd = 31,
  kDeviceStageDeviceRemove = 32,
  kDeviceStageVolumeChanged = 33,
  kDeviceStageApiEventReportTimeout = 34,
  kDeviceStageDeviceRunning = 100,
  kDeviceStageSignalRunning = 200,
};

// The stage's name as the text form prints it: padded with blanks to 24
// characters, except the four stream stages 26 to 29.
const char* VexoAudioDeviceStageName(int32_t stage);

// The structured device event record that observers receive.
struct VexoAudioDeviceEventInfo {
  int32_t device_type = -1;
  int32_t rtc_error = 0;
  int32_t device_stage = -1;
  int32_t system_error_code = 0;
  int64_t elapse = 1;
  std::string system_api;
  std::string call_parameters;
  std::string verbose;
  std::string location;
  std::string device_id;
  std::string device_name;
  std::string media_mode;
  std::string scenario;
  std::string event_session_id;
  std::string device_vid;
  std::string device_pid;
};

// The device event record's text form.
std::string FormatDeviceStateMessage(const VexoAudioDeviceEventInfo& info);

}  // namespace vexo

#endif  // AUDIO_DEVICE_VEXO_AUDIO_DEVICE_INFO_H_
