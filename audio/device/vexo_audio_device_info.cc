#include "audio/device/vexo_audio_device_info.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

namespace vexo {

VexoAudioDeviceInfo::VexoAudioDeviceInfo()
    : vid(0),
      pid(0),
      deviceFlow(-1),
      status(-1),
      property(-1),
      volumeGainAble(-1),
      volumeSetAble(-1),
      volumeMuteAble(-1) {
  memset(deviceId, 0, sizeof(deviceId));
  memset(deviceName, 0, sizeof(deviceName));
  memset(containerId, 0, sizeof(containerId));
}

VexoAudioDeviceInfo::VexoAudioDeviceInfo(const VexoAudioDeviceInfo& other) {
  *this = other;
}

VexoAudioDeviceInfo& VexoAudioDeviceInfo::operator=(
    const VexoAudioDeviceInfo& other) {
  if (this == &other)
    return *this;
  memcpy(deviceId, other.deviceId, sizeof(deviceId));
  memcpy(deviceName, other.deviceName, sizeof(deviceName));
  memcpy(containerId, other.containerId, sizeof(containerId));
  vid = other.vid;
  pid = other.pid;
  deviceFlow = other.deviceFlow;
  status = other.status;
  property = other.property;
  volumeGainAble = other.volumeGainAble;
  volumeSetAble = other.volumeSetAble;
  volumeMuteAble = other.volumeMuteAble;
  return *this;
}

void CopyAudioDeviceText(char (&buffer)[kVexoAudioDeviceTextSize],
                         const std::string& text) {
  size_t n = text.size();
  if (n > kVexoAudioDeviceTextSize - 1)
    n = kVexoAudioDeviceTextSize - 1;
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

const char* AudioDeviceFlowName(int32_t flow) {
  switch (flow) {
    case 0:
      return "Render    ";
    case 1:
      return "Capture   ";
    case 2:
      return "Share     ";
    default:
      return "Unknown   ";
  }
}

const char* AudioDeviceStatusName(int32_t status) {
  switch (status) {
    case -1:
      return "UNKNOWN";
    case 0:
      return "NORMAL";
    case 1:
      return "NOT_EXIST";
    case 2:
      return "OCCUPIED_BY_OTHERS";
    default:
      return "NA";
  }
}

const char* AudioDevicePropertyName(int32_t property) {
  static const char* const kNames[] = {"BUILTIN", "BLUETOOTH",    "VIRTUAL",
                                       "USB",     "DISPLAYAUDIO", "PCI",
                                       "AIRPLAY"};
  if (property >= 0 && property <= 6)
    return kNames[property];
  return "UNKNOWN";
}

const char* AudioDeviceAbilityName(int32_t ability) {
  switch (ability) {
    case 0:
      return "ABLE";
    case 1:
      return "UNABLE";
    default:
      return "UNKNOWN";
  }
}

std::string AudioDeviceInfoToString(const VexoAudioDeviceInfo& info) {
  std::string out;
  out.reserve(256);
  out += "deviceId: ";
  out += info.deviceId;
  out += ", deviceName: ";
  out += info.deviceName;
  out += ", containerId: ";
  out += info.containerId;
  out += ", vid: " + std::to_string(info.vid);
  out += ", pid: " + std::to_string(info.pid);
  out += ", deviceFlow: ";
  out += AudioDeviceFlowName(info.deviceFlow);
  out += ", status: ";
  out += AudioDeviceStatusName(info.status);
  out += ", property: ";
  out += AudioDevicePropertyName(info.property);
  out += ", volumeGainAble: ";
  out += AudioDeviceAbilityName(info.volumeGainAble);
  out += ", volumeSetAble: ";
  out += AudioDeviceAbilityName(info.volumeSetAble);
  out += ", volumeMuteAble: ";
  out += AudioDeviceAbilityName(info.volumeMuteAble);
  return out;
}

std::string AudioDeviceIdHex(int64_t id) {
  uint32_t low = static_cast<uint32_t>(id);
  if (low >= 0x10000u)
    return "none";
  char text[16];
  snprintf(text, sizeof(text), "%04x", low);
  return text;
}

const char* VexoAudioDeviceStageName(int32_t stage) {
  switch (stage) {
    case -1:
      return "UNKOWN                  ";
    case 1:
      return "INIT                    ";
    case 2:
      return "SET_DEVICE              ";
    case 3:
      return "INITIALIZE_DEVICE       ";
    case 4:
      return "START_DEVICE            ";
    case 5:
      return "STOP_DEVICE             ";
    case 6:
      return "TERMINATE_DEVICE        ";
    case 7:
      return "GET_DEVICE_NUMBER       ";
    case 8:
      return "GET_DEVICE_NAME         ";
    case 9:
      return "GET_MUTE_CAPABILITY     ";
    case 10:
      return "SET_MUTE                ";
    case 11:
      return "GET_MUTE                ";
    case 12:
      return "GET_VOLUME_CAPABILITY   ";
    case 13:
      return "SET_VOLUME              ";
    case 14:
      return "GET_VOLUME              ";
    case 15:
      return "GET_DEFAULT_DEVICE      ";
    case 16:
      return "START_BEGIN             ";
    case 17:
      return "STOP_BEGIN              ";
    case 19:
      return "ROUTE_CHANGED           ";
    case 20:
      return "INTERRUPTION_BEGIN      ";
    case 21:
      return "INTERRUPTION_END        ";
    case 22:
      return "MEDIA_SERVER_TERMINATED ";
    case 23:
      return "MEDIA_SERVER_RESET      ";
    case 24:
      return "RESTART                 ";
    case 25:
      return "SCREEN_CAPTURE_CHANGE   ";
    case 26:
      return "INPUTSTREAM_FIRST_FRAME_RECORDED";
    case 27:
      return "IPUTSTREAM_FIRST_FRAME_ENCODED";
    case 28:
      return "INPUTSTREAM_ENCODE_FAILED";
    case 29:
      return "OUTPUTSTREAM_FIRST_FRAME_DECODED";
    case 30:
      return "SYSTEM_DEFAULT_CHANGED  ";
    case 31:
      return "DEVICE_ADD              ";
    case 32:
      return "DEVICE_REMOVE           ";
    case 33:
      return "VOLUME_CHANGED          ";
    case 34:
      return "API_EVENT_REPORT_TIMEOUT";
    case 35:
      return "IOS_SET_CONFIGURATION   ";
    case 36:
      return "IOS_OVERRIDE_OUTPUT     ";
    case 37:
      return "IOS_DEACTIVE            ";
    case 100:
      return "DEVICE_RUNNING          ";
    case 200:
      return "SIGNAL_RUNNING          ";
    default:
      return "UNKNOWN                 ";
  }
}

std::string FormatDeviceStateMessage(const VexoAudioDeviceEventInfo& info) {
  std::string out;
  out.reserve(512);
  out += "device_type: ";
  out += AudioDeviceFlowName(info.device_type);
  out += ", device_stage: ";
  out += VexoAudioDeviceStageName(info.device_stage);
  out += ", rtc_error: " + std::to_string(info.rtc_error);
  out += ", system_error_code: " + std::to_string(info.system_error_code);
  out += ", device_name: " + info.device_name;
  out += ", device_id: " + info.device_id;
  out += ", elapse: " + std::to_string(info.elapse);
  out += ", media_mode: " + info.media_mode;
  out += ", scenario: " + info.scenario;
  out += ", event_session_id: " + info.event_session_id;
  out += ", device_pid: " + info.device_pid;
  out += ", device_vid: " + info.device_vid;
  out += ", system_api: " + info.system_api;
  out += ", call_parameters: " + info.call_parameters;
  out += ", location: " + info.location;
  out += ", verbose: " + info.verbose;
  return out;
}

}  // namespace vexo
