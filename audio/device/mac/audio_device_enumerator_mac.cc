#include "audio/device/mac/audio_device_enumerator_mac.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "audio/device/audio_device_event_observer.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"
#include "media_engine/framework/nbr_message.h"

namespace vexo {

namespace audio_device_enumerator_internal {

constexpr int32_t kMaxEntries = 64;
constexpr int32_t kApiReportEvent = 5200;
constexpr int32_t kApiReportType = 2106;
constexpr int32_t kCountingStep = 7;

}  // namespace audio_device_enumerator_internal

AudioDeviceEnumeratorMac::AudioDeviceEnumeratorMac() = default;

AudioDeviceEnumeratorMac::AudioDeviceEnumeratorMac(
    std::shared_ptr<CoreAudioApi> api)
    : core_audio_api_(std::move(api)) {}

AudioDeviceEnumeratorMac::~AudioDeviceEnumeratorMac() = default;

int32_t AudioDeviceEnumeratorMac::init(AudioDeviceEventObserver* owner) {
  owner_ = owner;
  if (!core_audio_api_)
    core_audio_api_ = std::make_shared<CoreAudioApi>();
  enumerate_all_device(kAudioObjectPropertyScopeInput, &record_devices_);
  return enumerate_all_device(kAudioObjectPropertyScopeOutput,
                              &playout_devices_);
}

void AudioDeviceEnumeratorMac::uninit() {
  owner_ = nullptr;
  core_audio_api_.reset();
}

const AudioDeviceEnumeratorMac::DeviceMap* AudioDeviceEnumeratorMac::MapOf(
    int32_t direction) const {
  if (direction == 0)
    return &playout_devices_;
  if (direction == 1)
    return &record_devices_;
  return nullptr;
}

AudioDeviceEnumeratorMac::DeviceMap* AudioDeviceEnumeratorMac::MapOf(
    int32_t direction) {
  return const_cast<DeviceMap*>(
      static_cast<const AudioDeviceEnumeratorMac*>(this)->MapOf(direction));
}

void AudioDeviceEnumeratorMac::Report(const rtc::Location& location,
                                      int32_t status,
                                      int32_t code,
                                      const std::string& step,
                                      const std::string& detail,
                                      int64_t start_ms) {
  if (owner_ == nullptr)
    return;
  namespace en = audio_device_enumerator_internal;
  auto message = std::make_unique<nbr::NBRMessage>(en::kApiReportType);
  auto& f = message->fields();
  f.set(2013, nbr::NbrMessageValue::FromInt32(1));
  f.set_text(2100, location.ToString());
  f.set(2101, nbr::NbrMessageValue::FromInt32(status));
  f.set(2102, nbr::NbrMessageValue::FromInt32(en::kCountingStep));
  f.set_text(2103, step);
  f.set_text(2104, detail);
  f.set_text(2105, CoreAudioStatusName(status));
  f.set(2107, nbr::NbrMessageValue::FromInt64(
                  std::max<int64_t>(1, rtc::TimeMillis() - start_ms)));
  owner_->on_event(en::kApiReportEvent, code, message);
}

AudioDeviceEntry AudioDeviceEnumeratorMac::MakeEntry(AudioDeviceID id,
                                                     bool input,
                                                     int32_t index,
                                                     bool is_default) const {
  AudioDeviceEntry entry;
  entry.uid = GetDeviceUid(id);
  GetAudioDeviceInfo(entry.uid, input, &entry.info);
  entry.id = id;
  entry.index = index;
  entry.is_default = is_default;
  return entry;
}

int32_t AudioDeviceEnumeratorMac::enumerate_all_device(
    AudioObjectPropertyScope scope,
    DeviceMap* map) {
  if (!core_audio_api_ || map == nullptr)
    return -2;
  const int64_t start_ms = rtc::TimeMillis();
  map->clear();
  const bool input = scope != kAudioObjectPropertyScopeOutput;
  const AudioObjectPropertyAddress default_address = {
      input ? kAudioHardwarePropertyDefaultInputDevice
            : kAudioHardwarePropertyDefaultOutputDevice,
      kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
  AudioDeviceID default_id = kAudioObjectUnknown;
  UInt32 size = sizeof(default_id);
  OSStatus status = core_audio_api_->GetPropertyData(
      kAudioObjectSystemObject, &default_address, 0, nullptr, &size,
      &default_id);
  if (status != 0) {
    Report(RTC_FROM_HERE, status, -11,
           "AudioDeviceEnumeratorMac::enumerate_all_device, get default "
           "deviceId failed, AudioObjectGetPropertyData",
           "usedID = " + std::to_string(default_id), start_ms);
    RTC_LOG(LS_ERROR) << "Audio devices: reading the default "
                      << (input ? "input" : "output")
                      << " device failed: " << CoreAudioStatusText(status);
    return -1;
  }
  int32_t count = 0;
  int32_t code = -11;
  if (default_id != kAudioObjectUnknown) {
    AudioDeviceEntry entry = MakeEntry(default_id, input, 0, true);
    RTC_LOG(LS_INFO)
        << "AudioDeviceEnumeratorMac::enumerate_all_device: default_device, "
           "id: "
        << default_id << " index: " << 0 << " name: " << entry.info.deviceName;
    (*map)[std::to_string(default_id)] = std::move(entry);
    count = 1;
    code = -10;
  } else {
    RTC_LOG(LS_WARNING) << "AudioDeviceEnumeratorMac::enumerate_all_device(): "
                           "Default device unknown";
  }
  const AudioObjectPropertyAddress devices = {kAudioHardwarePropertyDevices,
                                              kAudioObjectPropertyScopeGlobal,
                                              kAudioObjectPropertyElementMain};
  size = 0;
  status = core_audio_api_->GetPropertyDataSize(kAudioObjectSystemObject,
                                                &devices, 0, nullptr, &size);
  const char* size_step =
      "AudioDeviceEnumeratorMac::enumerate_all_device->"
      "AudioObjectGetPropertyDataSize";
  if (status != 0) {
    Report(RTC_FROM_HERE, status, code, size_step, "", start_ms);
    RTC_LOG(LS_ERROR) << "Audio devices: listing the "
                      << (input ? "input" : "output")
                      << " devices failed: " << CoreAudioStatusText(status)
                      << ", devices so far: " << count;
    return -1;
  }
  if (size == 0) {
    Report(RTC_FROM_HERE, 0, code, size_step,
           "total device number = " + std::to_string(size), start_ms);
    RTC_LOG(LS_WARNING) << "AudioObjectGetPropertyDataSize, get device list "
                           "size success, size is "
                        << size << ", numberScopedDevices = " << count;
    return -1;
  }
  std::vector<AudioDeviceID> ids(size / 4, kAudioObjectUnknown);
  UInt32 read_size = static_cast<UInt32>(ids.size() * 4);
  status = core_audio_api_->GetPropertyData(kAudioObjectSystemObject, &devices,
                                            0, nullptr, &read_size, ids.data());
  if (status != 0) {
    Report(RTC_FROM_HERE, status, -10,
           "AudioDeviceEnumeratorMac::enumerate_all_device->"
           "AudioObjectGetPropertyData",
           "", start_ms);
    return -1;
  }
  ids.resize(std::min<size_t>(ids.size(), read_size / 4));
  const AudioObjectPropertyAddress format_address = {
      kAudioDevicePropertyStreamFormat, scope, kAudioObjectPropertyElementMain};
  OSStatus last_format_status = 0;
  for (AudioDeviceID id : ids) {
    AudioStreamBasicDescription format = {};
    UInt32 format_size = sizeof(format);
    last_format_status = core_audio_api_->GetPropertyData(
        id, &format_address, 0, nullptr, &format_size, &format);
    if (last_format_status != 0)
      continue;
    if (id == default_id)
      continue;
    AudioDeviceEntry entry = MakeEntry(id, input, count, false);
    RTC_LOG(LS_INFO) << "AudioDeviceEnumeratorMac::enumerate_all_device: id: "
                     << id << " index: " << count
                     << " name: " << entry.info.deviceName;
    (*map)[std::to_string(id)] = std::move(entry);
    ++count;
    if (count > audio_device_enumerator_internal::kMaxEntries - 1) {
      RTC_LOG(LS_ERROR) << "too many recording devices.";
      RTC_LOG(LS_WARNING) << "there are " << count - 1 << " record devices.";
      return 0;
    }
  }
  if (count == 0) {
    Report(RTC_FROM_HERE, last_format_status, -11, "There no microphone device",
           "", start_ms);
    RTC_LOG(LS_WARNING) << "there are no record devices.";
  } else {
    RTC_LOG(LS_WARNING) << "there are " << count - 1 << " record devices.";
  }
  return 0;
}

int32_t AudioDeviceEnumeratorMac::find_device_key(int32_t direction,
                                                  const std::string& guid,
                                                  std::string* key) const {
  const DeviceMap* map = MapOf(direction);
  if (map == nullptr)
    return -2;
  if (map->count(guid) != 0) {
    if (key != nullptr)
      *key = guid;
    return 0;
  }
  const std::string id_key = std::to_string(GetAudioDeviceID(guid));
  if (map->count(id_key) != 0) {
    if (key != nullptr)
      *key = id_key;
    return 0;
  }
  return -1;
}

int32_t AudioDeviceEnumeratorMac::get_devices_num(int32_t direction) const {
  const DeviceMap* map = MapOf(direction);
  return map == nullptr ? -2 : static_cast<int32_t>(map->size());
}

int32_t AudioDeviceEnumeratorMac::get_device_by_index(int32_t direction,
                                                      int32_t index,
                                                      std::string* name,
                                                      std::string* guid) const {
  const DeviceMap* map = MapOf(direction);
  if (map == nullptr)
    return -2;
  if (map->empty())
    return -8;
  for (const auto& [key, entry] : *map) {
    if (entry.index != index) {
      RTC_LOG(LS_INFO) << "AudioDeviceEnumeratorMac::get_device_by_index: type"
                       << direction << " index: " << entry.index
                       << " uid: " << entry.uid
                       << " name: " << entry.info.deviceName;
      continue;
    }
    if (name != nullptr)
      *name = entry.info.deviceName;
    if (guid != nullptr)
      *guid = std::to_string(entry.id);
    RTC_LOG(LS_INFO)
        << "AudioDeviceEnumeratorMac::get_device_by_index: type success"
        << direction << " index: " << entry.index << " uid: " << entry.uid
        << " name: " << entry.info.deviceName;
    return 0;
  }
  return -8;
}

int32_t AudioDeviceEnumeratorMac::get_device_info(
    int32_t direction,
    const std::string& guid,
    VexoAudioDeviceInfo* info) const {
  RTC_LOG(LS_INFO) << "AudioDeviceEnumeratorMac::get_device_info: type"
                   << direction << " guid: " << guid;
  if (info == nullptr || guid.empty())
    return -2;
  std::string key;
  if (find_device_key(direction, guid, &key) != 0) {
    RTC_LOG(LS_WARNING)
        << "AudioDeviceEnumeratorMac::get_device_info failed\xEF\xBC\x8C"
           "can not find id: "
        << guid;
    return -1;
  }
  *info = MapOf(direction)->at(key).info;
  CopyAudioDeviceText(info->deviceId, key);
  return 0;
}

int32_t AudioDeviceEnumeratorMac::get_device_by_option(
    int32_t direction,
    int32_t option,
    std::string* name,
    std::string* guid) const {
  if (name == nullptr || guid == nullptr)
    return -2;
  if (option == 1) {
    const DeviceMap* map = MapOf(direction);
    if (map == nullptr)
      return -2;
    for (const auto& [key, entry] : *map) {
      if (!entry.is_default)
        continue;
      *name = entry.info.deviceName;
      *guid = std::to_string(entry.id);
      RTC_LOG(LS_INFO) << "AudioDeviceEnumeratorMac::get_device_by_option: type"
                       << direction << " option: " << option
                       << "default_device_name: " << *name;
      return 0;
    }
  } else if (option == 0) {
    const AudioDeviceEntry* current = direction == 1   ? &current_record_
                                      : direction == 0 ? &current_playout_
                                                       : nullptr;
    if (current == nullptr)
      return -2;
    *name = current->info.deviceName;
    *guid = std::to_string(current->id);
    RTC_LOG(LS_INFO) << "AudioDeviceEnumeratorMac::get_device_by_option: type"
                     << direction << " option: " << option
                     << "current_device_name: " << *name;
    return 0;
  }
  RTC_LOG(LS_INFO) << "AudioDeviceEnumeratorMac::get_device_by_option failed: "
                      "type"
                   << direction << " option: " << option;
  return -8;
}

int32_t AudioDeviceEnumeratorMac::update_current_device_info(
    int32_t direction,
    const std::string& guid) {
  RTC_LOG(LS_INFO) << "AudioDeviceEnumeratorMac::update_current_device_info: "
                      "type"
                   << direction << " devices_id: " << guid;
  std::string key;
  if (find_device_key(direction, guid, &key) != 0) {
    RTC_LOG(LS_WARNING) << "AudioDeviceEnumeratorMac::update_current_device_"
                           "info failed, can not find id: "
                        << guid;
    return -1;
  }
  (direction == 1 ? current_record_ : current_playout_) =
      MapOf(direction)->at(key);
  RTC_LOG(LS_INFO) << "AudioDeviceEnumeratorMac::update_current_device_info "
                      "Success: type"
                   << direction << " devices_id: " << guid;
  return 0;
}

int32_t AudioDeviceEnumeratorMac::update_info_for_system_event(
    int32_t direction,
    int32_t event_key,
    const std::string& device_id) {
  RTC_LOG(LS_INFO) << "AudioDeviceEnumeratorMac::update_info_for_system_event, "
                      "device_type: "
                   << direction << " device_id: " << device_id
                   << "event_key: " << event_key;
  switch (event_key) {
    case 5102:
    case 5103:
    case 5106:
    case 5107:
      if (direction == 0) {
        enumerate_all_device(kAudioObjectPropertyScopeOutput,
                             &playout_devices_);
      } else if (direction == 1) {
        enumerate_all_device(kAudioObjectPropertyScopeInput, &record_devices_);
      } else {
        return -2;
      }
      return 0;
    case 5000:
    case 5104:
      return handle_default_device_changed(direction, device_id);
    default:
      return -2;
  }
}

int32_t AudioDeviceEnumeratorMac::handle_default_device_changed(
    int32_t direction,
    const std::string& guid) {
  std::string key;
  if (find_device_key(direction, guid, &key) != 0) {
    RTC_LOG(LS_WARNING) << "AudioDeviceEnumeratorMac::handle_default_device_"
                           "changed failed, can not find id: "
                        << guid;
    return -8;
  }
  DeviceMap* map = MapOf(direction);
  for (auto& [k, entry] : *map)
    entry.is_default = false;
  map->at(key).is_default = true;
  return 0;
}

}  // namespace vexo
