#include "engine/audio_device_manager.h"

#include <atomic>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/guarded_post_task.h"
#include "base/engine/not_available.h"
#include "engine/media_permission.h"
#include "engine/vexo_rtc_api_params.h"
#include "engine/vexo_rtc_engine_properties.h"
#include "room/device_collection.h"
#include "stats/traces/api_call_report.h"

namespace vexo {
namespace audio_device_manager {

const SourceLocation kDeviceManagerHere("audio_device_manager", 0);
constexpr int32_t kRender = 0;
constexpr int32_t kCapture = 1;
constexpr int32_t kOptionInUse = 0;
constexpr int32_t kOptionSystemDefault = 1;

void CopyText(char* out, const char* text) {
  const size_t n = strnlen(text, vexortc::kDeviceTextSize - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

int32_t TransportTypeOf(int32_t property) {
  switch (static_cast<AudioDeviceProperty>(property)) {
    case AudioDeviceProperty::BUILTIN:
      return 1;
    case AudioDeviceProperty::BLUETOOTH:
      // The device layer here keeps no Bluetooth profile flags.
      return 2;
    case AudioDeviceProperty::VIRTUAL:
      return 6;
    case AudioDeviceProperty::DISPLAYAUDIO:
      return 5;
    default:
      return 0;
  }
}

int32_t VolumeSettableOf(int32_t ability) {
  return ability == 0 ? 0 : ability == 1 ? 1 : -1;
}

const char* TextOrNone(const char* text) {
  return text[0] == '\0' ? "none" : text;
}

std::string FormatDeviceListText(
    const std::vector<vexortc::DeviceCollectionEntry>& entries) {
  std::ostringstream out;
  out << "{";
  bool first = true;
  for (const vexortc::DeviceCollectionEntry& e : entries) {
    if (!first)
      out << ", ";
    first = false;
    out << "{name: " << TextOrNone(e.device_name)
        << ", guid: " << TextOrNone(e.device_id)
        << ", containerId: " << TextOrNone(e.container_id) << ", vid: " << e.vid
        << ", pid: " << e.pid << ", transportType: " << e.transport_type
        << ", volumeSettable: " << e.volume_settable
        << ", isSystemDefault: " << (e.is_system_default ? 1 : 0) << "}";
  }
  out << "}";
  return out.str();
}

}  // namespace audio_device_manager

namespace adm = audio_device_manager;

AudioDeviceManagerImpl::AudioDeviceManagerImpl(
    const EngineContextRef& context,
    IRecordTestHooks* hooks,
    IVexoAudioEngineDevice* device_control,
    std::shared_ptr<AudioDeviceTestEngine> test_engine)
    : hooks_(hooks),
      device_control_(device_control),
      context_(context),
      device_test_(std::make_unique<RtcAudioDeviceTest>(context,
                                                        std::move(test_engine),
                                                        this)) {}

AudioDeviceManagerImpl::~AudioDeviceManagerImpl() {
  // A running device-test task ends first; later ones never run.
  Close();
  device_test_.reset();
}

void AudioDeviceManagerImpl::Record(const char* api_name,
                                    const std::string& params) {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(context_);
  ReportRtcSdkApiCall(context_,
                      properties ? properties->GetRoomKey() : std::string(),
                      api_name, 0, params);
}

bool AudioDeviceManagerImpl::Post(std::function<void()> task) {
  return GuardedPostTask(context_.GetWorkerQueue(), *this,
                         adm::kDeviceManagerHere, std::move(task));
}

vexortc::IDeviceCollection* AudioDeviceManagerImpl::Enumerate(
    int32_t direction,
    const char* api_name,
    const char* list_key) {
  std::vector<vexortc::DeviceCollectionEntry> entries;
  IVexoAudioEngineDevice* device = device_control_;
  const int32_t count = device ? device->get_devices_num(direction) : 0;
  for (int32_t i = 0; i < count; ++i) {
    char name[kVexoAudioDeviceTextSize] = {0};
    char id[kVexoAudioDeviceTextSize] = {0};
    if (device->get_device_by_index(direction, i, name, id) != 0)
      continue;
    VexoAudioDeviceInfo info;
    device->get_device_info(direction, id, &info);
    vexortc::DeviceCollectionEntry entry;
    adm::CopyText(entry.device_id, id);
    adm::CopyText(entry.device_name, name);
    info.containerId[kVexoAudioDeviceTextSize - 1] = '\0';
    adm::CopyText(entry.container_id, info.containerId);
    entry.vid = info.vid;
    entry.pid = info.pid;
    entry.transport_type = adm::TransportTypeOf(info.property);
    entry.volume_settable = adm::VolumeSettableOf(info.volumeSetAble);
    char default_name[kVexoAudioDeviceTextSize] = {0};
    char default_id[kVexoAudioDeviceTextSize] = {0};
    device->get_device_by_option(direction, adm::kOptionSystemDefault,
                                 default_name, default_id);
    default_id[kVexoAudioDeviceTextSize - 1] = '\0';
    entry.is_system_default = std::strcmp(default_id, entry.device_id) == 0;
    entries.push_back(entry);
  }
  auto* list = new DeviceCollection(entries);
  const std::string text = adm::FormatDeviceListText(entries);
  EngineLogMessage(kEngineLogInfo, adm::kDeviceManagerHere,
                   direction == adm::kRender ? "enumerateAudioPlaybackDevices"
                                             : "enumerateAudioCaptureDevices",
                   "Media")
      << api_name << " : " << text;
  Record(api_name, FormatApiParamString(list_key, text));
  return list;
}

vexortc::IDeviceCollection*
AudioDeviceManagerImpl::enumerateAudioPlaybackDevices() {
  return Enumerate(adm::kRender, "EnumerateAudioPlaybackDevices",
                   "AudioPlaybackDevices");
}

vexortc::IDeviceCollection*
AudioDeviceManagerImpl::enumerateAudioCaptureDevices() {
  return Enumerate(adm::kCapture, "EnumerateAudioCaptureDevices",
                   "AudioRecordingDevices");
}

void AudioDeviceManagerImpl::followSystemPlaybackDevice(bool followed) {
  Record("FollowSystemPlaybackDevice",
         FormatApiParamString("followed", followed ? "true" : "false"));
  if (device_control_)
    device_control_->follow_system_playback_device(followed);
  else
    ReportNotAvailable("audio engine", "follow_system_playback_device");
}

void AudioDeviceManagerImpl::followSystemCaptureDevice(bool followed) {
  Record("FollowSystemCaptureDevice",
         FormatApiParamString("followed", followed ? "true" : "false"));
  if (device_control_)
    device_control_->follow_system_capture_device(followed);
  else
    ReportNotAvailable("audio engine", "follow_system_capture_device");
}

int AudioDeviceManagerImpl::SelectDevice(int32_t direction,
                                         const char* device_id) {
  const std::string wanted = device_id ? device_id : "";
  Record(direction == adm::kRender ? "SetAudioPlaybackDevice"
                                   : "SetAudioCaptureDevice",
         FormatApiParamString("device_id", wanted));
  if (wanted.empty())
    return -1;
  if (!device_control_)
    return NotAvailable<int>("audio engine", "set_device");
  const int32_t count = device_control_->get_devices_num(direction);
  for (int32_t i = 0; i < count; ++i) {
    char name[kVexoAudioDeviceTextSize] = {0};
    char id[kVexoAudioDeviceTextSize] = {0};
    device_control_->get_device_by_index(direction, i, name, id);
    id[kVexoAudioDeviceTextSize - 1] = '\0';
    name[kVexoAudioDeviceTextSize - 1] = '\0';
    if (wanted != id)
      continue;
    if (direction == adm::kRender) {
      EngineLogMessage(kEngineLogInfo, adm::kDeviceManagerHere,
                       "setAudioPlaybackDevice", "Media")
          << "SetPlaybackDevice switch playout device guid : " << id
          << " ,device name : " << name;
    } else {
      EngineLogMessage(kEngineLogInfo, adm::kDeviceManagerHere,
                       "setAudioCaptureDevice", "Media")
          << "SetRecordingDevice switch record device guid : " << id
          << " ,device name : " << name;
    }
    ReportRtcAudioDevice(context_, direction,
                         std::string("name: ") + name + ", id: " + id, 0);
    return device_control_->set_device(direction, id);
  }
  return -1;
}

int AudioDeviceManagerImpl::setAudioPlaybackDevice(const char* device_id) {
  return SelectDevice(adm::kRender, device_id);
}

int AudioDeviceManagerImpl::setAudioCaptureDevice(const char* device_id) {
  return SelectDevice(adm::kCapture, device_id);
}

int AudioDeviceManagerImpl::setAudioPlaybackDeviceVolume(unsigned int volume) {
  Record("SetAudioPlaybackDeviceVolume",
         FormatApiParamString("volume", std::to_string(volume)));
  if (!device_control_)
    return NotAvailable<int>("audio engine", "set_volume");
  return device_control_->set_volume(adm::kRender,
                                     static_cast<int32_t>(volume));
}

int AudioDeviceManagerImpl::setAudioCaptureDeviceVolume(unsigned int volume) {
  Record("SetAudioCaptureDeviceVolume",
         FormatApiParamString("volume", std::to_string(volume)));
  if (!device_control_)
    return NotAvailable<int>("audio engine", "set_volume");
  return device_control_->set_volume(adm::kCapture,
                                     static_cast<int32_t>(volume));
}

int AudioDeviceManagerImpl::getAudioPlaybackDeviceVolume(unsigned int* volume) {
  if (volume == nullptr)
    return -1;
  uint32_t value = 0;
  const int result = device_control_
                         ? device_control_->get_volume(adm::kRender, &value)
                         : NotAvailable<int>("audio engine", "get_volume");
  if (result == 0)
    *volume = value;
  Record("GetAudioPlaybackDeviceVolume",
         FormatApiParamString("volume",
                              std::to_string(result == 0 ? value : result)));
  return result;
}

int AudioDeviceManagerImpl::getAudioCaptureDeviceVolume(unsigned int* volume) {
  if (volume == nullptr)
    return -1;
  uint32_t value = 0;
  const int result = device_control_
                         ? device_control_->get_volume(adm::kCapture, &value)
                         : NotAvailable<int>("audio engine", "get_volume");
  if (result == 0)
    *volume = value;
  Record("GetAudioCaptureDeviceVolume",
         FormatApiParamString("volume",
                              std::to_string(result == 0 ? value : result)));
  return result;
}

int AudioDeviceManagerImpl::setAudioPlaybackDeviceMute(bool mute) {
  Record("SetAudioPlaybackDeviceMute",
         FormatApiParamString("mute", mute ? "1" : "0"));
  if (!device_control_)
    return NotAvailable<int>("audio engine", "set_mute");
  return device_control_->set_mute(adm::kRender, mute);
}

int AudioDeviceManagerImpl::setAudioCaptureDeviceMute(bool mute) {
  Record("SetAudioCaptureDeviceMute",
         FormatApiParamString("mute", mute ? "1" : "0"));
  if (!device_control_)
    return NotAvailable<int>("audio engine", "set_mute");
  return device_control_->set_mute(adm::kCapture, mute);
}

int AudioDeviceManagerImpl::getAudioPlaybackDeviceMute(bool* mute) {
  if (mute == nullptr)
    return -1;
  bool value = false;
  const int result = device_control_
                         ? device_control_->get_mute(adm::kRender, &value)
                         : NotAvailable<int>("audio engine", "get_mute");
  if (result == 0)
    *mute = value;
  Record("GetAudioPlaybackDeviceMute",
         FormatApiParamString("mute", result == 0 ? (value ? "1" : "0")
                                                  : std::to_string(result)));
  return result;
}

int AudioDeviceManagerImpl::getAudioCaptureDeviceMute(bool* mute) {
  if (mute == nullptr)
    return -1;
  bool value = false;
  const int result = device_control_
                         ? device_control_->get_mute(adm::kCapture, &value)
                         : NotAvailable<int>("audio engine", "get_mute");
  if (result == 0)
    *mute = value;
  Record("GetAudioCaptureDeviceMute",
         FormatApiParamString("mute", result == 0 ? (value ? "1" : "0")
                                                  : std::to_string(result)));
  return result;
}

int AudioDeviceManagerImpl::GetDeviceId(int32_t direction,
                                        char* device_id,
                                        const char* api_name) {
  if (device_id == nullptr)
    return -1;
  char name[kVexoAudioDeviceTextSize] = {0};
  char id[kVexoAudioDeviceTextSize] = {0};
  const int result =
      device_control_
          ? device_control_->get_device_by_option(direction, adm::kOptionInUse,
                                                  name, id)
          : NotAvailable<int>("audio engine", "get_device_by_option");
  if (result == 0) {
    id[kVexoAudioDeviceTextSize - 1] = '\0';
    adm::CopyText(device_id, id);
    Record(api_name, FormatApiParamString("device_id", id));
  } else {
    Record(api_name, FormatApiParamString("ret", std::to_string(result)));
  }
  return result;
}

int AudioDeviceManagerImpl::getAudioPlaybackDevice(
    char device_id[vexortc::kDeviceTextSize]) {
  return GetDeviceId(adm::kRender, device_id, "GetAudioPlaybackDevice");
}

int AudioDeviceManagerImpl::getAudioCaptureDevice(
    char device_id[vexortc::kDeviceTextSize]) {
  return GetDeviceId(adm::kCapture, device_id, "GetAudioCaptureDevice");
}

int AudioDeviceManagerImpl::MapDeviceCheckResult(int32_t result) {
  switch (result) {
    case 0:
      return 0;
    case -2:
      return -6;
    case -3:
      return -1;
    case -6:
      return -2;
    case -8:
      return -3;
    case -9:
      return -4;
    default:
      return -5;
  }
}

int AudioDeviceManagerImpl::initAudioPlaybackDeviceForTest(
    const char* device_id) {
  if (!device_control_)
    return NotAvailable<int>("audio engine", "check_device_active");
  return MapDeviceCheckResult(device_control_->check_device_active(
      adm::kRender, device_id ? device_id : ""));
}

int AudioDeviceManagerImpl::initAudioCaptureDeviceForTest(
    const char* device_id) {
  // The answer may come later, after the system prompt: only storage the
  // callback shares is written then, and this call counts it as refused.
  auto status = std::make_shared<std::atomic<int32_t>>(-1);
  CheckMediaPermission(kMediaPermissionAudio, [status](int32_t granted) {
    status->store(granted == 0 ? -1 : 0);
  });
  if (status->load() != 0)
    return -2;
  if (!device_control_)
    return NotAvailable<int>("audio engine", "check_device_active");
  return MapDeviceCheckResult(device_control_->check_device_active(
      adm::kCapture, device_id ? device_id : ""));
}

bool AudioDeviceManagerImpl::MoveTestState(int32_t from_a,
                                           int32_t from_b,
                                           int32_t to) {
  std::lock_guard<std::mutex> lock(test_mutex_);
  if (test_state_ != from_a && test_state_ != from_b)
    return false;
  test_state_ = to;
  return true;
}

int AudioDeviceManagerImpl::startAudioPlaybackDeviceTest(
    const char* test_audio_file_path,
    int indication_interval) {
  if (test_audio_file_path == nullptr)
    return -1;
  if (!MoveTestState(kDeviceTestIdle, kDeviceTestIdle, kDeviceTestPlayback))
    return -1;
  const std::string path = test_audio_file_path;
  Record(
      "StartAudioPlaybackDeviceTest",
      ParamsToString_StrStr("test_audio_file_path", path, "indication_interval",
                            std::to_string(indication_interval)));
  if (!Post([this, path, indication_interval] {
        device_test_->StartAudioPlaybackDeviceTest(path, indication_interval);
      })) {
    // Nothing will run the test: the state stays as it was.
    MoveTestState(kDeviceTestPlayback, kDeviceTestPlayback, kDeviceTestIdle);
    return -1;
  }
  return 0;
}

int AudioDeviceManagerImpl::stopAudioPlaybackDeviceTest() {
  if (!MoveTestState(kDeviceTestPlayback, kDeviceTestPlayback, kDeviceTestIdle))
    return -1;
  Record("StopAudioPlaybackDeviceTest", "");
  if (!Post([this] { device_test_->StopAudioPlaybackDeviceTest(); })) {
    MoveTestState(kDeviceTestIdle, kDeviceTestIdle, kDeviceTestPlayback);
    return -1;
  }
  return 0;
}

int AudioDeviceManagerImpl::startAudioDeviceRecordTest(
    int indication_interval) {
  if (!MoveTestState(kDeviceTestIdle, kDeviceTestIdle, kDeviceTestRecording))
    return -1;
  Record("StartAudioDeviceRecordTest",
         FormatApiParamString("indication_interval",
                              std::to_string(indication_interval)));
  if (!Post([this, indication_interval] {
        device_test_->StartAudioDeviceRecordTest(indication_interval);
      })) {
    MoveTestState(kDeviceTestRecording, kDeviceTestRecording, kDeviceTestIdle);
    return -1;
  }
  return 0;
}

int AudioDeviceManagerImpl::stopAudioDeviceRecordAndPlayTest() {
  if (!MoveTestState(kDeviceTestRecording, kDeviceTestRecording,
                     kDeviceTestRecordPlayback)) {
    return -1;
  }
  Record("StopAudioDeviceRecordAndPlayTest", "");
  if (!Post([this] { device_test_->StopAudioDeviceRecordAndPlayTest(); })) {
    MoveTestState(kDeviceTestRecordPlayback, kDeviceTestRecordPlayback,
                  kDeviceTestRecording);
    return -1;
  }
  return 0;
}

int AudioDeviceManagerImpl::stopAudioDevicePlayTest() {
  int32_t before;
  {
    std::lock_guard<std::mutex> lock(test_mutex_);
    before = test_state_;
    if (before != kDeviceTestRecording && before != kDeviceTestRecordPlayback)
      return -1;
    test_state_ = kDeviceTestIdle;
  }
  Record("StopAudioDevicePlayTest", "");
  if (!Post([this] { device_test_->StopAudioDevicePlayTest(); })) {
    MoveTestState(kDeviceTestIdle, kDeviceTestIdle, before);
    return -1;
  }
  return 0;
}

void AudioDeviceManagerImpl::OnRecordTestStart() {
  if (hooks_ != nullptr)
    hooks_->OnRecordTestStart();
}

void AudioDeviceManagerImpl::OnRecordTestStop() {
  if (hooks_ != nullptr)
    hooks_->OnRecordTestStop();
}

void AudioDeviceManagerImpl::SetTestState(int32_t state) {
  std::lock_guard<std::mutex> lock(test_mutex_);
  test_state_ = state;
}

int32_t AudioDeviceManagerImpl::test_state() {
  std::lock_guard<std::mutex> lock(test_mutex_);
  return test_state_;
}

}  // namespace vexo
