#include "audio/device/mac/audio_device_utils_mac.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "audio/device/mac/core_audio_hal.h"
#include "audio/device/vexo_audio_device_info.h"
#include "base/rtc/string_utils.h"

#include "base/engine/not_available.h"
#include "base/rtc/logging.h"

namespace vexo {

int32_t ReportNoPlatformDevice(const char* operation) {
  ReportNotAvailable("platform audio device", operation);
  return kNoPlatformDevice;
}

bool CoreAudioPropertyAccessor::has_property(uint32_t object_id,
                                             uint32_t selector) const {
  const AudioObjectPropertyAddress address = {selector,
                                              kAudioObjectPropertyScopeGlobal,
                                              kAudioObjectPropertyElementMain};
  return AudioObjectHasProperty(object_id, &address) != 0;
}

namespace audio_device_utils_mac_internal {

AudioObjectPropertyAddress GlobalAddress(AudioObjectPropertySelector selector) {
  return {selector, kAudioObjectPropertyScopeGlobal,
          kAudioObjectPropertyElementMain};
}

AudioObjectPropertyScope ScopeOf(bool input) {
  return input ? kAudioObjectPropertyScopeInput
               : kAudioObjectPropertyScopeOutput;
}

// Reads a 4-byte property; -1 when the object lacks it.
OSStatus ReadUInt32(AudioObjectID id,
                    const AudioObjectPropertyAddress& address,
                    uint32_t* value) {
  if (!AudioObjectHasProperty(id, &address))
    return -1;
  UInt32 size = sizeof(*value);
  return AudioObjectGetPropertyData(id, &address, 0, nullptr, &size, value);
}

int32_t GetDefaultDeviceId(bool input, AudioDeviceID* id) {
  const AudioObjectPropertyAddress address =
      GlobalAddress(input ? kAudioHardwarePropertyDefaultInputDevice
                          : kAudioHardwarePropertyDefaultOutputDevice);
  AudioDeviceID device = kAudioObjectUnknown;
  const OSStatus status =
      ReadUInt32(kAudioObjectSystemObject, address, &device);
  if (status != 0) {
    RTC_LOG(LS_ERROR) << "Audio devices: reading the default "
                      << (input ? "record" : "playout")
                      << " device failed: " << CoreAudioStatusText(status);
    if (id != nullptr)
      *id = kAudioObjectUnknown;
    return status;
  }
  if (device == kAudioObjectUnknown) {
    RTC_LOG(LS_WARNING)
        << (input ? "AudioDevices(): Default record device unknown"
                  : "AudioDevices(): Default playout device "
                    "unknown");
  }
  if (id != nullptr)
    *id = device;
  return 0;
}

int32_t SetDefaultDevice(bool input, AudioDeviceID id) {
  const AudioObjectPropertyAddress can_be_default = {
      kAudioDevicePropertyDeviceCanBeDefaultDevice, ScopeOf(input),
      kAudioObjectPropertyElementMain};
  uint32_t flag = 0;
  OSStatus status = ReadUInt32(id, can_be_default, &flag);
  if (status != 0) {
    RTC_LOG(LS_ERROR) << "getObjectIntegerProperty failed, err = " << status;
    return status;
  }
  if (flag == 0) {
    RTC_LOG(LS_INFO) << (input ? "this device can't be set to defualt record "
                                 "device, deviceId = "
                               : "this device can't be set to defualt playout "
                                 "device, deviceId = ")
                     << id;
    return -1;
  }
  const AudioObjectPropertyAddress address =
      GlobalAddress(input ? kAudioHardwarePropertyDefaultInputDevice
                          : kAudioHardwarePropertyDefaultOutputDevice);
  Boolean settable = 0;
  status = AudioObjectIsPropertySettable(kAudioObjectSystemObject, &address,
                                         &settable);
  if (status == 0 && !settable)
    status = -1;
  if (status == 0) {
    status = AudioObjectSetPropertyData(kAudioObjectSystemObject, &address, 0,
                                        nullptr, sizeof(id), &id);
  }
  if (status != 0) {
    RTC_LOG(LS_ERROR) << (input ? "set record device failed, err = "
                                : "set playout device failed, err = ")
                      << status;
  }
  return status;
}

// The vendor (`vendor` true) or product id piece of a model UID.
int64_t ModelUidId(AudioDeviceID id, bool vendor) {
  std::string model_uid;
  if (GetDeviceModelUid(id, &model_uid) != 0) {
    RTC_LOG(LS_WARNING) << "get DeviceModelUid fail";
    return 0;
  }
  RTC_LOG(LS_INFO) << "ModelUID is " << model_uid;
  const std::vector<std::string> pieces = rtc::SplitString(model_uid, ":");
  if (pieces.size() < 3)
    return 0;
  const std::string& piece = vendor ? pieces[pieces.size() - 2] : pieces.back();
  RTC_LOG(LS_INFO) << (vendor ? " vid_string hex style: "
                              : " pid_string hex style: ")
                   << piece;
  if (piece.size() > 4) {
    RTC_LOG(LS_WARNING) << (vendor ? "got device vid is illegal"
                                   : "got device Pid is illegal");
    return 0;
  }
  bool hex = !piece.empty();
  int64_t value = 0;
  for (char c : piece) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) {
      hex = false;
      break;
    }
    value = value * 16 + digit;
  }
  if (!hex) {
    RTC_LOG(LS_WARNING) << (vendor ? "got vid not is a hex number string"
                                   : "got pid not is a hex number string");
    return 0;
  }
  if (vendor)
    RTC_LOG(LS_INFO) << " Vid value is:" << value;
  return value;
}

int32_t DeviceStatus(const std::string& uid, bool input) {
  const char* prefix = input ? "RecordingDeviceStatus:device = "
                             : "PlayoutDeviceStatus:device = ";
  const AudioDeviceID id = GetAudioDeviceID(uid);
  if (id == kAudioObjectUnknown) {
    RTC_LOG(LS_WARNING) << prefix << uid << " kVexoAudioNotExist";
    return kVexoAudioNotExist;
  }
  bool occupied = false;
  const int32_t status = GetExclusiveInfo(id, input, &occupied);
  if (status != 0) {
    RTC_LOG(LS_INFO) << "Get exclusive info failed, err = " << status;
    occupied = false;
  }
  if (occupied) {
    RTC_LOG(LS_WARNING) << prefix << uid << " kVexoAudioOccupiedByOthers";
    return kVexoAudioOccupiedByOthers;
  }
  RTC_LOG(LS_INFO) << prefix << uid << " kVexoAudioNormal";
  return kVexoAudioNormal;
}

// False (after logging) when some process holds the scope in hog mode; a
// failed query lets the check go on.
bool AbilityCheckAllowed(AudioDeviceID id, bool input) {
  bool occupied = false;
  const int32_t status = GetExclusiveInfo(id, input, &occupied);
  if (status != 0) {
    RTC_LOG(LS_INFO) << "Get exclusive info failed, err = " << status;
    return true;
  }
  if (occupied) {
    RTC_LOG(LS_INFO) << "device Occupied by others: " << id;
    return false;
  }
  return true;
}

using AvailabilityQuery = int32_t (*)(AudioDeviceID,
                                      bool*,
                                      std::shared_ptr<CoreAudioApi>);
using LevelQuery = int32_t (*)(AudioDeviceID,
                               uint32_t*,
                               std::shared_ptr<CoreAudioApi>);

int32_t GainAble(AudioDeviceID id, bool input, LevelQuery query) {
  if (!AbilityCheckAllowed(id, input))
    return -1;
  uint32_t level = 0;
  return query(id, &level, std::make_shared<CoreAudioApi>()) == 0 ? 0 : 1;
}

int32_t AvailabilityAble(AudioDeviceID id,
                         bool input,
                         AvailabilityQuery query,
                         const char* failed) {
  if (!AbilityCheckAllowed(id, input))
    return -1;
  bool available = false;
  if (query(id, &available, std::make_shared<CoreAudioApi>()) == 0)
    return 0;
  RTC_LOG(LS_INFO) << failed;
  return -1;
}

OSStatus StreamFormatListener(bool add,
                              AudioDeviceID id,
                              AudioObjectPropertyScope scope,
                              void* client_data,
                              AudioObjectPropertyListenerProc listener) {
  const AudioObjectPropertyAddress address = {
      kAudioDevicePropertyStreamFormat, scope, kAudioObjectPropertyElementMain};
  return add ? AudioObjectAddPropertyListener(id, &address, listener,
                                              client_data)
             : AudioObjectRemovePropertyListener(id, &address, listener,
                                                 client_data);
}

int32_t DataSource(AudioDeviceID id, bool input, uint32_t* source) {
  const AudioObjectPropertyAddress address = {kAudioDevicePropertyDataSource,
                                              ScopeOf(input),
                                              kAudioObjectPropertyElementMain};
  if (!AudioObjectHasProperty(id, &address))
    return -1;
  UInt32 size = sizeof(*source);
  return AudioObjectGetPropertyData(id, &address, 0, nullptr, &size, source);
}

}  // namespace audio_device_utils_mac_internal

int32_t GetAudioDeviceUids(std::vector<std::string>* list,
                           AudioObjectPropertyScope scope) {
  if (list == nullptr)
    return -1;
  list->clear();
  const AudioObjectPropertyAddress address =
      audio_device_utils_mac_internal::GlobalAddress(
          kAudioHardwarePropertyDevices);
  UInt32 size = 0;
  OSStatus status = AudioObjectGetPropertyDataSize(kAudioObjectSystemObject,
                                                   &address, 0, nullptr, &size);
  if (status != 0) {
    RTC_LOG(LS_ERROR)
        << "AudioObjectGetPropertyDataSize, get device list size failed, "
           "status = "
        << status;
    return status;
  }
  if (size == 0) {
    RTC_LOG(LS_WARNING) << "No devices at first try";
    return 0;
  }
  std::vector<AudioDeviceID> ids((size + 3) / 4, kAudioObjectUnknown);
  status = AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0,
                                      nullptr, &size, ids.data());
  if (status != 0) {
    RTC_LOG(LS_ERROR)
        << "AudioObjectGetPropertyData, get device list failed, status = "
        << status;
    return status;
  }
  if (size < 4) {
    RTC_LOG(LS_ERROR) << "No devices at second try";
    return 0;
  }
  ids.resize(std::min<size_t>(ids.size(), size / 4));
  const AudioObjectPropertyAddress format_address = {
      kAudioDevicePropertyStreamFormat, scope, kAudioObjectPropertyElementMain};
  for (AudioDeviceID id : ids) {
    AudioStreamBasicDescription format = {};
    UInt32 format_size = sizeof(format);
    if (AudioObjectGetPropertyData(id, &format_address, 0, nullptr,
                                   &format_size, &format) != 0)
      continue;
    std::string uid = GetDeviceUid(id);
    if (!uid.empty())
      list->push_back(std::move(uid));
  }
  return 0;
}

int32_t GetRecordDeviceUids(std::vector<std::string>* list) {
  return GetAudioDeviceUids(list, kAudioObjectPropertyScopeInput);
}

int32_t GetPlayoutDeviceUids(std::vector<std::string>* list) {
  return GetAudioDeviceUids(list, kAudioObjectPropertyScopeOutput);
}

int32_t GetDefaultPlayoutDeviceId(AudioDeviceID* id) {
  return audio_device_utils_mac_internal::GetDefaultDeviceId(false, id);
}

int32_t GetDefaultRecordDeviceId(AudioDeviceID* id) {
  return audio_device_utils_mac_internal::GetDefaultDeviceId(true, id);
}

int32_t SetDefaultPlayoutDevice(AudioDeviceID id) {
  return audio_device_utils_mac_internal::SetDefaultDevice(false, id);
}

int32_t SetDefaultRecordDevice(AudioDeviceID id) {
  return audio_device_utils_mac_internal::SetDefaultDevice(true, id);
}

std::string GetDeviceUid(AudioDeviceID id) {
  const AudioObjectPropertyAddress address =
      audio_device_utils_mac_internal::GlobalAddress(
          kAudioDevicePropertyDeviceUID);
  CFStringRef uid = nullptr;
  OSStatus status = -1;
  if (AudioObjectHasProperty(id, &address)) {
    UInt32 size = sizeof(uid);
    status = AudioObjectGetPropertyData(id, &address, 0, nullptr, &size, &uid);
  }
  if (status != 0 || uid == nullptr) {
    RTC_LOG(LS_ERROR) << "Audio devices: reading the uid of device " << id
                      << " failed: " << CoreAudioStatusText(status);
    if (uid != nullptr)
      CFRelease(uid);
    return std::string();
  }
  const CFIndex size = CFStringGetMaximumSizeForEncoding(
                           CFStringGetLength(uid), kCFStringEncodingUTF8) +
                       1;
  std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 1), 0);
  std::string text;
  if (CFStringGetCString(uid, buffer.data(),
                         static_cast<CFIndex>(buffer.size()),
                         kCFStringEncodingUTF8))
    text = buffer.data();
  CFRelease(uid);
  return text;
}

std::string GetAudioDeviceUID(uint32_t device_id) {
  return GetDeviceUid(device_id);
}

AudioDeviceID GetAudioDeviceID(const std::string& uid) {
  CFStringRef text =
      CFStringCreateWithCString(nullptr, uid.c_str(), kCFStringEncodingUTF8);
  if (text == nullptr) {
    RTC_LOG(LS_ERROR) << " Wrong input uid, uid = " << uid;
    return kAudioObjectUnknown;
  }
  const AudioObjectPropertyAddress address =
      audio_device_utils_mac_internal::GlobalAddress(
          kAudioHardwarePropertyDeviceForUID);
  AudioDeviceID id = kAudioObjectUnknown;
  OSStatus status = -1;
  if (AudioObjectHasProperty(kAudioObjectSystemObject, &address)) {
    AudioValueTranslation translation = {&text, sizeof(text), &id, sizeof(id)};
    UInt32 size = sizeof(translation);
    status = AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0,
                                        nullptr, &size, &translation);
  }
  CFRelease(text);
  if (status != 0) {
    RTC_LOG(LS_ERROR) << "Audio devices: finding the device of uid \"" << uid
                      << "\" failed: " << CoreAudioStatusText(status);
    return kAudioObjectUnknown;
  }
  return id;
}

std::string GetAudioDeviceName(AudioDeviceID id) {
  const AudioObjectPropertyAddress address =
      audio_device_utils_mac_internal::GlobalAddress(
          kAudioDevicePropertyDeviceName);
  char name[256] = {};
  OSStatus status = -1;
  if (AudioObjectHasProperty(id, &address)) {
    UInt32 size = sizeof(name);
    status = AudioObjectGetPropertyData(id, &address, 0, nullptr, &size, name);
  }
  if (status != 0) {
    RTC_LOG(LS_ERROR) << " GetAudioDeviceName failed, AudioDeviceID = " << id
                      << ", status = " << status;
    return std::string();
  }
  return std::string(name, strnlen(name, sizeof(name) - 1));
}

std::string GetAudioDeviceName(const std::string& uid) {
  const AudioDeviceID id = GetAudioDeviceID(uid);
  if (id == kAudioObjectUnknown) {
    RTC_LOG(LS_INFO) << " GetAudioDeviceName failed, uid = " << uid;
    return std::string();
  }
  return GetAudioDeviceName(id);
}

int32_t getObjectCFStringProperty(AudioObjectID object_id,
                                  AudioObjectPropertySelector selector,
                                  AudioObjectPropertyScope scope,
                                  std::string* text) {
  const AudioObjectPropertyAddress address = {selector, scope,
                                              kAudioObjectPropertyElementMain};
  if (!AudioObjectHasProperty(object_id, &address)) {
    RTC_LOG(LS_INFO) << "checkAudioObjectHasProperty fail";
    return -1;
  }
  CFStringRef value = nullptr;
  UInt32 size = sizeof(value);
  const OSStatus status = AudioObjectGetPropertyData(object_id, &address, 0,
                                                     nullptr, &size, &value);
  if (status != 0 || value == nullptr) {
    RTC_LOG(LS_WARNING) << " result = " << status;
    if (value != nullptr)
      CFRelease(value);
    return status;
  }
  constexpr CFIndex kBufferSize = 1024;
  const CFIndex needed = CFStringGetLength(value) + 1;
  if (needed > kBufferSize) {
    RTC_LOG(LS_INFO) << "buffer size is too small(given size:" << kBufferSize
                     << ", needed size:" << needed << ")";
  }
  const CFIndex buffer_size = std::max(needed, kBufferSize);
  std::vector<char> buffer(static_cast<size_t>(buffer_size), 0);
  const bool converted = CFStringGetCString(value, buffer.data(), buffer_size,
                                            kCFStringEncodingUTF8);
  CFRelease(value);
  if (!converted) {
    RTC_LOG(LS_INFO) << "getObjectCFStringProperty CFStringGetCString fail, "
                        "size:"
                     << kBufferSize << ", bufSize:" << buffer_size;
    return -1;
  }
  if (text != nullptr)
    *text = buffer.data();
  return 0;
}

int32_t GetDeviceModelUid(AudioDeviceID id, std::string* model_uid) {
  return getObjectCFStringProperty(id, kAudioDevicePropertyModelUID,
                                   kAudioObjectPropertyScopeGlobal, model_uid);
}

int64_t GetDeviceVid(AudioDeviceID id) {
  return audio_device_utils_mac_internal::ModelUidId(id, true);
}

int64_t GetDevicePid(AudioDeviceID id) {
  return audio_device_utils_mac_internal::ModelUidId(id, false);
}

std::string GetDeviceSerialNumber(AudioDeviceID id) {
  std::string uid;
  if (getObjectCFStringProperty(id, kAudioDevicePropertyDeviceUID,
                                kAudioObjectPropertyScopeGlobal, &uid) != 0) {
    RTC_LOG(LS_WARNING) << "get DeviceModelUid fail";
    return std::string();
  }
  const std::vector<std::string> pieces = rtc::SplitString(uid, ":");
  if (pieces.size() < 2) {
    RTC_LOG(LS_WARNING) << "uid_split size less than 2";
    return std::string();
  }
  RTC_LOG(LS_INFO) << " serialNumber is :" << pieces[pieces.size() - 2];
  return pieces[pieces.size() - 2];
}

int32_t GetDeviceTransportType(AudioDeviceID id) {
  uint32_t transport = 0;
  const OSStatus status = audio_device_utils_mac_internal::ReadUInt32(
      id,
      audio_device_utils_mac_internal::GlobalAddress(
          kAudioDevicePropertyTransportType),
      &transport);
  if (status != 0) {
    RTC_LOG(LS_ERROR) << "get device transport type failed, err = " << status;
    return -1;
  }
  switch (transport) {
    case kAudioDeviceTransportTypeBuiltIn:
      return 0;
    case kAudioDeviceTransportTypeBluetooth:
    case kAudioDeviceTransportTypeBluetoothLE:
      return 1;
    case kAudioDeviceTransportTypeVirtual:
      return 2;
    case kAudioDeviceTransportTypeUSB:
      return 3;
    case kAudioDeviceTransportTypeHDMI:
    case kAudioDeviceTransportTypeDisplayPort:
      return 4;
    case kAudioDeviceTransportTypePCI:
      return 5;
    case kAudioDeviceTransportTypeAirPlay:
      return 6;
    default:
      return -1;
  }
}

int32_t GetDeviceTransportType(const std::string& uid) {
  return GetDeviceTransportType(GetAudioDeviceID(uid));
}

bool IsBluetoothDevice(AudioDeviceID id, bool fallback) {
  const int32_t code = GetDeviceTransportType(id);
  return code == -1 ? fallback : code == 1;
}

bool IsVirtualDevice(AudioDeviceID id, bool fallback) {
  const int32_t code = GetDeviceTransportType(id);
  return code == -1 ? fallback : code == 2;
}

bool IsDisplayAudioDevice(AudioDeviceID id, bool fallback) {
  const int32_t code = GetDeviceTransportType(id);
  return code == -1 ? fallback : code == 4;
}

bool AudioDeviceIsBuiltin(bool input, AudioDeviceID id, bool fallback) {
  const int32_t code = GetDeviceTransportType(id);
  if (code == -1)
    return fallback;
  if (code != 0)
    return false;
  uint32_t source = 0;
  if (audio_device_utils_mac_internal::DataSource(id, input, &source) != 0) {
    RTC_LOG(LS_WARNING) << "AudioDeviceIsBuiltin::AudioObjectGetPropertyData "
                           "fail";
    return true;
  }
  return source == (input ? kAudioDataSourceInternalMicrophone
                          : kAudioDataSourceInternalSpeaker);
}

int32_t GetInputDataSource(AudioDeviceID id, uint32_t* source) {
  return audio_device_utils_mac_internal::DataSource(id, true, source);
}

int32_t GetOutputDataSource(AudioDeviceID id, uint32_t* source) {
  return audio_device_utils_mac_internal::DataSource(id, false, source);
}

int32_t GetExclusiveInfo(AudioDeviceID id, bool input, bool* occupied) {
  const AudioObjectPropertyAddress address = {
      kAudioDevicePropertyHogMode,
      audio_device_utils_mac_internal::ScopeOf(input),
      kAudioObjectPropertyElementMain};
  if (!AudioObjectHasProperty(id, &address)) {
    if (occupied != nullptr)
      *occupied = false;
    return 0;
  }
  int32_t owner = -1;
  UInt32 size = sizeof(owner);
  const OSStatus status =
      AudioObjectGetPropertyData(id, &address, 0, nullptr, &size, &owner);
  if (status != 0) {
    RTC_LOG(LS_WARNING) << " GetObjectIntegerProperty failed, err = " << status;
    return status;
  }
  if (occupied != nullptr)
    *occupied = owner != -1;
  return 0;
}

bool IsDeviceExclusive(bool input, AudioDeviceID id, bool fallback) {
  bool occupied = false;
  const int32_t status = GetExclusiveInfo(id, input, &occupied);
  if (status != 0) {
    RTC_LOG(LS_INFO) << "Get exclusive info failed, err = " << status;
    return fallback;
  }
  return occupied;
}

bool IsAudioDeviceAvailable(const std::string& uid) {
  if (uid.empty())
    return false;
  if (GetAudioDeviceID(uid) == kAudioObjectUnknown) {
    RTC_LOG(LS_ERROR) << " current device is NOT AVAILABLE, uid = " << uid;
    return false;
  }
  return true;
}

int32_t RecordingDeviceStatus(const std::string& uid) {
  return audio_device_utils_mac_internal::DeviceStatus(uid, true);
}

int32_t PlayoutDeviceStatus(const std::string& uid) {
  return audio_device_utils_mac_internal::DeviceStatus(uid, false);
}

int32_t GetRecordVolumeGainAble(AudioDeviceID id) {
  return audio_device_utils_mac_internal::GainAble(
      id, true, &AudioMixerManagerMac::MicrophoneVolume);
}

int32_t GetPlayoutVolumeGainAble(AudioDeviceID id) {
  return audio_device_utils_mac_internal::GainAble(
      id, false, &AudioMixerManagerMac::SpeakerVolume);
}

int32_t GetRecordVolumeSetAble(AudioDeviceID id) {
  return audio_device_utils_mac_internal::AvailabilityAble(
      id, true, &AudioMixerManagerMac::MicrophoneVolumeIsAvailable,
      "MicrophoneVolumeIsAvailable failed.");
}

int32_t GetPlayoutVolumeSetAble(AudioDeviceID id) {
  return audio_device_utils_mac_internal::AvailabilityAble(
      id, false, &AudioMixerManagerMac::SpeakerVolumeIsAvailable,
      "SpeakerVolumeIsAvailable failed.");
}

int32_t GetRecordVolumeMuteAble(AudioDeviceID id) {
  return audio_device_utils_mac_internal::AvailabilityAble(
      id, true, &AudioMixerManagerMac::MicrophoneMuteIsAvailable,
      "MicrophoneMuteIsAvailable failed.");
}

int32_t GetPlayoutVolumeMuteAble(AudioDeviceID id) {
  return audio_device_utils_mac_internal::AvailabilityAble(
      id, false, &AudioMixerManagerMac::SpeakerMuteIsAvailable,
      "AudioDeviceOutputVolumeCanMute failed.");
}

void GetRecordVolumeAbilities(const std::string& uid,
                              int32_t* gain_able,
                              int32_t* set_able,
                              int32_t* mute_able) {
  const AudioDeviceID id = GetAudioDeviceID(uid);
  if (gain_able != nullptr)
    *gain_able = GetRecordVolumeGainAble(id);
  if (set_able != nullptr)
    *set_able = GetRecordVolumeSetAble(id);
  if (mute_able != nullptr)
    *mute_able = GetRecordVolumeMuteAble(id);
}

void GetPlayoutVolumeAbilities(const std::string& uid,
                               int32_t* gain_able,
                               int32_t* set_able,
                               int32_t* mute_able) {
  const AudioDeviceID id = GetAudioDeviceID(uid);
  if (gain_able != nullptr)
    *gain_able = GetPlayoutVolumeGainAble(id);
  if (set_able != nullptr)
    *set_able = GetPlayoutVolumeSetAble(id);
  if (mute_able != nullptr)
    *mute_able = GetPlayoutVolumeMuteAble(id);
}

int32_t GetAudioDeviceInfo(const std::string& uid,
                           bool capture,
                           VexoAudioDeviceInfo* info) {
  const AudioDeviceID id = GetAudioDeviceID(uid);
  if (id == kAudioObjectUnknown || info == nullptr || uid.empty()) {
    RTC_LOG(LS_WARNING) << "GetAudioDeviceID fail, uid = " << uid;
    return -1;
  }
  const std::string name = GetAudioDeviceName(uid);
  CopyAudioDeviceText(info->deviceId, uid);
  CopyAudioDeviceText(info->deviceName, name);
  CopyAudioDeviceText(info->containerId, std::string());
  info->vid = GetDeviceVid(id);
  info->pid = GetDevicePid(id);
  info->deviceFlow = capture ? 1 : 0;
  info->status =
      capture ? RecordingDeviceStatus(uid) : PlayoutDeviceStatus(uid);
  info->property = GetDeviceTransportType(id);
  if (capture) {
    info->volumeGainAble = GetRecordVolumeGainAble(id);
    info->volumeSetAble = GetRecordVolumeSetAble(id);
    info->volumeMuteAble = GetRecordVolumeMuteAble(id);
  } else {
    info->volumeGainAble = GetPlayoutVolumeGainAble(id);
    info->volumeSetAble = GetPlayoutVolumeSetAble(id);
    info->volumeMuteAble = GetPlayoutVolumeMuteAble(id);
  }
  return 0;
}

void SetVirtualDeviceBoxAcquired(bool acquire, const std::string& uid) {
  const char* box_uid = nullptr;
  if (uid == kZolvanAudioDeviceUid)
    box_uid = "ZolvanBox_UID";
  else if (uid == kSorlinAudioDeviceUid)
    box_uid = "SorlinBox_UID";
  if (box_uid == nullptr) {
    RTC_LOG(LS_ERROR) << "[FETAL] unknown boxuid for " << uid;
    return;
  }
  CFStringRef box_text =
      CFStringCreateWithCString(nullptr, box_uid, kCFStringEncodingUTF8);
  const AudioObjectPropertyAddress translate =
      audio_device_utils_mac_internal::GlobalAddress(
          kAudioHardwarePropertyTranslateUIDToBox);
  AudioObjectID box = kAudioObjectUnknown;
  UInt32 size = sizeof(box);
  AudioObjectGetPropertyData(kAudioObjectSystemObject, &translate,
                             sizeof(box_text), &box_text, &size, &box);
  if (box != kAudioObjectUnknown) {
    const AudioObjectPropertyAddress acquired =
        audio_device_utils_mac_internal::GlobalAddress(
            kAudioBoxPropertyAcquired);
    const UInt32 value = acquire ? 1 : 0;
    AudioObjectSetPropertyData(box, &acquired, 0, nullptr, sizeof(value),
                               &value);
  }
  CFRelease(box_text);
}

OSStatus AddStreamFormatListener(AudioDeviceID id,
                                 AudioObjectPropertyScope scope,
                                 void* client_data,
                                 AudioObjectPropertyListenerProc listener) {
  return audio_device_utils_mac_internal::StreamFormatListener(
      true, id, scope, client_data, listener);
}

OSStatus RemoveStreamFormatListener(AudioDeviceID id,
                                    AudioObjectPropertyScope scope,
                                    void* client_data,
                                    AudioObjectPropertyListenerProc listener) {
  return audio_device_utils_mac_internal::StreamFormatListener(
      false, id, scope, client_data, listener);
}

bool HasMicrophonePermission() {
  const bool permitted =
      AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeAudio) ==
      AVAuthorizationStatusAuthorized;
  RTC_LOG(LS_INFO) << "HasMicrophonePermission, hasPermission = "
                   << (permitted ? 1 : 0);
  return permitted;
}

int32_t GetObjectPropertyDataSize(AudioObjectID object_id,
                                  const AudioObjectPropertyAddress& address,
                                  UInt32* size) {
  if (!AudioObjectHasProperty(object_id, &address)) {
    RTC_LOG(LS_ERROR) << "don't have the property";
    return -1;
  }
  UInt32 data_size = 0;
  const OSStatus status = AudioObjectGetPropertyDataSize(object_id, &address, 0,
                                                         nullptr, &data_size);
  if (status != 0) {
    RTC_LOG(LS_ERROR) << "AudioObjectGetPropertyDataSize failed, err = "
                      << status;
    return status;
  }
  if (size != nullptr)
    *size = data_size;
  return 0;
}

int32_t GetObjectIdListProperty(AudioObjectID object_id,
                                const AudioObjectPropertyAddress& address,
                                std::vector<AudioObjectID>* ids) {
  UInt32 size = 0;
  const int32_t status = GetObjectPropertyDataSize(object_id, address, &size);
  if (status != 0)
    return status;
  if (ids == nullptr)
    return 0;
  RTC_LOG(LS_INFO) << "Audio object count = " << size / 4;
  ids->clear();
  if (size < 4)
    return 0;
  ids->assign(size / 4, kAudioObjectUnknown);
  const OSStatus read = AudioObjectGetPropertyData(object_id, &address, 0,
                                                   nullptr, &size, ids->data());
  if (read != 0) {
    RTC_LOG(LS_ERROR) << "AudioObjectGetPropertyData failed, err = " << read;
    ids->clear();
    return read;
  }
  ids->resize(size / 4);
  return 0;
}

namespace audio_mixer_manager_mac_internal {

AudioObjectPropertyAddress Address(AudioObjectPropertySelector selector,
                                   bool input,
                                   AudioObjectPropertyElement element) {
  return {
      selector,
      input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput,
      element};
}

bool NoDevice(AudioDeviceID id, const std::shared_ptr<CoreAudioApi>& api) {
  if (id == kAudioObjectUnknown || !api) {
    RTC_LOG(LS_WARNING) << "device ID has not been set";
    return true;
  }
  return false;
}

// Scalar of a 0-255 level, in double precision narrowed to float; levels
// above 255 give scalars above 1.
float LevelToScalar(uint32_t level) {
  return static_cast<float>(level / 255.0);
}

// The scalar rounded half up onto 0-255.
uint32_t ScalarToLevel(float scalar) {
  const float scaled = scalar * 255.0f;
  return static_cast<uint32_t>(static_cast<double>(scaled) + 0.5);
}

uint16_t ChannelCount(AudioDeviceID id,
                      bool input,
                      const std::shared_ptr<CoreAudioApi>& api) {
  uint16_t channels = 0;
  GetNumofChannles(id, input, &channels, api);
  return channels;
}

}  // namespace audio_mixer_manager_mac_internal

int32_t GetNumofChannles(AudioDeviceID id,
                         bool input,
                         uint16_t* channels,
                         const std::shared_ptr<CoreAudioApi>& api) {
  namespace mm = audio_mixer_manager_mac_internal;
  if (!api || channels == nullptr)
    return -1;
  const AudioObjectPropertyAddress hog =
      mm::Address(kAudioDevicePropertyHogMode, input, 0);
  if (api->HasProperty(id, &hog)) {
    int32_t owner = -1;
    UInt32 size = sizeof(owner);
    const OSStatus status =
        api->GetPropertyData(id, &hog, 0, nullptr, &size, &owner);
    if (status != 0) {
      RTC_LOG(LS_WARNING) << "GetNumofChannles failed: " << status;
      return -1;
    }
    if (owner != -1 && owner != static_cast<int32_t>(getpid())) {
      RTC_LOG(LS_WARNING) << "Another process (pid = " << owner
                          << ") has hogged the device";
      return -1;
    }
    if (owner == -1)
      RTC_LOG(LS_DEBUG) << "No process has hogged the device";
    else
      RTC_LOG(LS_DEBUG) << "Our process has hogged the device";
  }
  const AudioObjectPropertyAddress format =
      mm::Address(kAudioDevicePropertyStreamFormat, input, 0);
  AudioStreamBasicDescription description = {};
  UInt32 size = sizeof(description);
  const OSStatus status =
      api->GetPropertyData(id, &format, 0, nullptr, &size, &description);
  if (status != 0) {
    RTC_LOG(LS_WARNING) << "GetNumofChannles failed: " << status;
    return -1;
  }
  *channels = static_cast<uint16_t>(description.mChannelsPerFrame);
  return 0;
}

int32_t AudioMixerManagerMac::ReadVolume(AudioDeviceID id,
                                         bool input,
                                         uint32_t* level,
                                         const Api& api) {
  namespace mm = audio_mixer_manager_mac_internal;
  if (mm::NoDevice(id, api))
    return -2;
  const char* failed =
      input ? "MicrophoneVolume failed: " : "SpeakerVolume failed: ";
  const char* done = input ? "AudioMixerManagerMac::MicrophoneVolume() => vol="
                           : "AudioMixerManagerMac::SpeakerVolume() => vol=";
  AudioObjectPropertyAddress address =
      mm::Address(kAudioDevicePropertyVolumeScalar, input, 0);
  if (api->HasProperty(id, &address)) {
    float scalar = 0;
    UInt32 size = sizeof(scalar);
    const OSStatus status =
        api->GetPropertyData(id, &address, 0, nullptr, &size, &scalar);
    if (status != 0) {
      RTC_LOG(LS_WARNING) << failed << status;
      return -1;
    }
    const uint32_t result = mm::ScalarToLevel(scalar);
    if (input)
      RTC_LOG(LS_DEBUG) << done << result;
    else
      RTC_LOG(LS_DEBUG) << done << scalar;
    if (level != nullptr)
      *level = result;
    return 0;
  }
  const uint16_t channels = mm::ChannelCount(id, input, api);
  float sum = 0;
  uint32_t read = 0;
  for (uint32_t channel = 1; channel <= channels; ++channel) {
    address.mElement = channel;
    if (!api->HasProperty(id, &address))
      continue;
    float scalar = 0;
    UInt32 size = sizeof(scalar);
    const OSStatus status =
        api->GetPropertyData(id, &address, 0, nullptr, &size, &scalar);
    if (status != 0) {
      RTC_LOG(LS_WARNING) << failed << status;
      return -1;
    }
    sum += scalar;
    ++read;
  }
  if (read == 0) {
    RTC_LOG(LS_WARNING) << (input ? "Unable to get a level on any channel"
                                  : "Unable to get a volume on any channel");
    return -1;
  }
  const float scaled = sum * 255.0f / static_cast<float>(read);
  const uint32_t result =
      static_cast<uint32_t>(static_cast<double>(scaled) + 0.5);
  if (input)
    RTC_LOG(LS_DEBUG) << done << result;
  else
    RTC_LOG(LS_DEBUG) << done << sum;
  if (level != nullptr)
    *level = result;
  return 0;
}

int32_t AudioMixerManagerMac::WriteProperty(
    AudioDeviceID id,
    bool input,
    AudioObjectPropertySelector selector,
    const void* data,
    const char* failed,
    const char* no_channel,
    const Api& api) {
  namespace mm = audio_mixer_manager_mac_internal;
  if (mm::NoDevice(id, api))
    return -2;
  const UInt32 size = 4;  // a float scalar or a UInt32 mute
  AudioObjectPropertyAddress address = mm::Address(selector, input, 0);
  Boolean settable = 0;
  if (api->IsPropertySettable(id, &address, &settable) == 0 && settable) {
    const OSStatus status =
        api->SetPropertyData(id, &address, 0, nullptr, size, data);
    if (status != 0) {
      RTC_LOG(LS_WARNING) << failed << status;
      return -1;
    }
    return 0;
  }
  const uint16_t channels = mm::ChannelCount(id, input, api);
  if (channels == 0) {
    RTC_LOG(LS_WARNING) << no_channel;
    return -1;
  }
  for (uint32_t channel = 1; channel <= channels; ++channel) {
    address.mElement = channel;
    settable = 0;
    if (api->IsPropertySettable(id, &address, &settable) != 0 || !settable)
      continue;
    const OSStatus status =
        api->SetPropertyData(id, &address, 0, nullptr, size, data);
    if (status != 0) {
      RTC_LOG(LS_WARNING) << failed << status;
      return -1;
    }
  }
  return 0;
}

int32_t AudioMixerManagerMac::ReadMute(AudioDeviceID id,
                                       bool input,
                                       bool* muted,
                                       const Api& api) {
  namespace mm = audio_mixer_manager_mac_internal;
  if (mm::NoDevice(id, api))
    return -2;
  const char* failed =
      input ? "MicrophoneMute failed: " : "SpeakerMute failed: ";
  const char* done = input
                         ? "AudioMixerManagerMac::MicrophoneMute() => enabled="
                         : "AudioMixerManagerMac::SpeakerMute() => enabled=";
  AudioObjectPropertyAddress address =
      mm::Address(kAudioDevicePropertyMute, input, 0);
  bool result = false;
  if (api->HasProperty(id, &address)) {
    UInt32 value = 0;
    UInt32 size = sizeof(value);
    const OSStatus status =
        api->GetPropertyData(id, &address, 0, nullptr, &size, &value);
    if (status != 0) {
      RTC_LOG(LS_WARNING) << failed << status;
      return -1;
    }
    result = value != 0;
  } else {
    const uint16_t channels = mm::ChannelCount(id, input, api);
    uint32_t read = 0;
    bool all_muted = true;
    for (uint32_t channel = 1; channel <= channels; ++channel) {
      address.mElement = channel;
      if (!api->HasProperty(id, &address))
        continue;
      UInt32 value = 0;
      UInt32 size = sizeof(value);
      const OSStatus status =
          api->GetPropertyData(id, &address, 0, nullptr, &size, &value);
      if (status != 0) {
        RTC_LOG(LS_WARNING) << failed << status;
        return -1;
      }
      all_muted = all_muted && value != 0;
      ++read;
    }
    if (read == 0) {
      RTC_LOG(LS_WARNING) << "Unable to get mute for any channel";
      return -1;
    }
    result = all_muted;
  }
  RTC_LOG(LS_DEBUG) << done << (result ? 1 : 0);
  if (muted != nullptr)
    *muted = result;
  return 0;
}

int32_t AudioMixerManagerMac::IsSettable(AudioDeviceID id,
                                         bool input,
                                         AudioObjectPropertySelector selector,
                                         const char* channel_refused,
                                         bool* available,
                                         const Api& api) {
  namespace mm = audio_mixer_manager_mac_internal;
  if (mm::NoDevice(id, api))
    return -2;
  AudioObjectPropertyAddress address = mm::Address(selector, input, 0);
  Boolean settable = 0;
  if (api->IsPropertySettable(id, &address, &settable) == 0 && settable) {
    if (available != nullptr)
      *available = true;
    return 0;
  }
  const uint16_t channels = mm::ChannelCount(id, input, api);
  if (channels == 0) {
    if (available != nullptr)
      *available = false;
    return -1;
  }
  for (uint32_t channel = 1; channel <= channels; ++channel) {
    address.mElement = channel;
    settable = 0;
    const OSStatus status = api->IsPropertySettable(id, &address, &settable);
    if (status != 0 || !settable) {
      if (channel_refused != nullptr) {
        RTC_LOG(LS_WARNING) << channel_refused << channel << ", err=" << status;
      }
      if (available != nullptr)
        *available = false;
      return -1;
    }
  }
  if (available != nullptr)
    *available = true;
  return 0;
}

int32_t AudioMixerManagerMac::MicrophoneVolume(AudioDeviceID id,
                                               uint32_t* level,
                                               Api api) {
  return ReadVolume(id, true, level, api);
}

int32_t AudioMixerManagerMac::SpeakerVolume(AudioDeviceID id,
                                            uint32_t* level,
                                            Api api) {
  return ReadVolume(id, false, level, api);
}

int32_t AudioMixerManagerMac::SetMicrophoneVolume(AudioDeviceID id,
                                                  uint32_t level,
                                                  Api api) {
  RTC_LOG(LS_DEBUG) << "AudioMixerManagerMac::SetMicrophoneVolume(volume="
                    << level << ")";
  const float scalar = audio_mixer_manager_mac_internal::LevelToScalar(level);
  return WriteProperty(id, true, kAudioDevicePropertyVolumeScalar, &scalar,
                       "SetMicrophoneVolume failed: ",
                       "Unable to set a level on any input channel", api);
}

int32_t AudioMixerManagerMac::SetSpeakerVolume(AudioDeviceID id,
                                               uint32_t level,
                                               Api api) {
  RTC_LOG(LS_DEBUG) << "AudioMixerManagerMac::SetSpeakerVolume(volume=" << level
                    << ")";
  const float scalar = audio_mixer_manager_mac_internal::LevelToScalar(level);
  return WriteProperty(id, false, kAudioDevicePropertyVolumeScalar, &scalar,
                       "SetSpeakerVolume failed: ",
                       "Unable to set a volume on any output channel", api);
}

int32_t AudioMixerManagerMac::MicrophoneMute(AudioDeviceID id,
                                             bool* muted,
                                             Api api) {
  return ReadMute(id, true, muted, api);
}

int32_t AudioMixerManagerMac::SpeakerMute(AudioDeviceID id,
                                          bool* muted,
                                          Api api) {
  return ReadMute(id, false, muted, api);
}

int32_t AudioMixerManagerMac::SetMicrophoneMute(AudioDeviceID id,
                                                uint32_t enable,
                                                Api api) {
  RTC_LOG(LS_DEBUG) << "AudioMixerManagerMac::SetMicrophoneMute(enable="
                    << enable << ")";
  const UInt32 value = enable;
  return WriteProperty(id, true, kAudioDevicePropertyMute, &value,
                       "SetMicrophoneMute failed: ",
                       "Unable to set mute on any input channel", api);
}

int32_t AudioMixerManagerMac::SetSpeakerMute(AudioDeviceID id,
                                             uint32_t enable,
                                             Api api) {
  RTC_LOG(LS_DEBUG) << "AudioMixerManagerMac::SetSpeakerMute(enable=" << enable
                    << ")";
  const UInt32 value = enable;
  return WriteProperty(id, false, kAudioDevicePropertyMute, &value,
                       "SetSpeakerMute failed: ",
                       "Unable to set mute on any output channel", api);
}

int32_t AudioMixerManagerMac::MicrophoneVolumeIsAvailable(AudioDeviceID id,
                                                          bool* available,
                                                          Api api) {
  return IsSettable(id, true, kAudioDevicePropertyVolumeScalar,
                    "Volume cannot be set for input channel ", available, api);
}

int32_t AudioMixerManagerMac::SpeakerVolumeIsAvailable(AudioDeviceID id,
                                                       bool* available,
                                                       Api api) {
  return IsSettable(id, false, kAudioDevicePropertyVolumeScalar,
                    "Volume cannot be set for output channel ", available, api);
}

int32_t AudioMixerManagerMac::MicrophoneMuteIsAvailable(AudioDeviceID id,
                                                        bool* available,
                                                        Api api) {
  return IsSettable(id, true, kAudioDevicePropertyMute, nullptr, available,
                    api);
}

int32_t AudioMixerManagerMac::SpeakerMuteIsAvailable(AudioDeviceID id,
                                                     bool* available,
                                                     Api api) {
  return IsSettable(id, false, kAudioDevicePropertyMute,
                    "Mute cannot be set for output channel ", available, api);
}

}  // namespace vexo
