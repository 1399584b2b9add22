// The audio manager's device lists: the enumeration at start-up, the engine's
// device list, default-device and volume events, their observers, and the
// thin forwarders to the device manager, the device face and the audio
// configuration.
#include <cstring>
#include <utility>

#include "audio/engine/vae_engine_impl.h"
#include "base/engine/engine_log.h"
#include "engine/audio/nbr_audio_configure_manager.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/media_device_message_values.h"
#include "stats/traces/api_call_report.h"

namespace vexo {
namespace rtc_audio_manager_devices {

constexpr int32_t kFlowRender = 0;
constexpr int32_t kFlowCapture = 1;
constexpr int32_t kDefaultDeviceOption = 1;  // the system default
constexpr int32_t kChangeAdded = 1;
constexpr int32_t kChangeRemoved = 8;
constexpr int32_t kStateAdded = 10;
constexpr int32_t kStateRemoved = 11;
constexpr int32_t kStateBecomeSystemDefault = 14;
constexpr int32_t kStateResignSystemDefault = 15;

void CopyText(char (&to)[kVexoAudioDeviceTextSize],
              const char (&from)[kVexoAudioDeviceTextSize]) {
  std::memcpy(to, from, kVexoAudioDeviceTextSize);
  to[kVexoAudioDeviceTextSize - 1] = '\0';
}

bool SameId(const AudioDeviceRecord& a, const AudioDeviceRecord& b) {
  return std::strncmp(a.device_id, b.device_id, kVexoAudioDeviceTextSize) == 0;
}

}  // namespace rtc_audio_manager_devices

AudioDeviceRecord MakeAudioDeviceRecord(
    const VexoAudioDeviceInfo& info,
    const AudioDeviceRecord& current_playout,
    const AudioDeviceRecord& current_capture) {
  namespace dev = rtc_audio_manager_devices;
  AudioDeviceRecord record;
  dev::CopyText(record.device_id, info.deviceId);
  dev::CopyText(record.device_name, info.deviceName);
  dev::CopyText(record.container_id, info.containerId);
  static_assert(sizeof(info.vid) + sizeof(info.pid) == sizeof(record.vid_pid),
                "the vendor and product ids fill the 16 octets");
  std::memcpy(record.vid_pid, &info.vid, sizeof(info.vid));
  std::memcpy(record.vid_pid + sizeof(info.vid), &info.pid, sizeof(info.pid));
  switch (static_cast<AudioDeviceProperty>(info.property)) {
    case AudioDeviceProperty::BUILTIN:
      record.kind = 1;
      break;
    case AudioDeviceProperty::BLUETOOTH:
      // The device information carries no Bluetooth profile flags here.
      record.kind = 2;
      break;
    case AudioDeviceProperty::VIRTUAL:
      record.kind = 6;
      break;
    case AudioDeviceProperty::DISPLAYAUDIO:
      record.kind = 5;
      break;
    default:
      record.kind = 0;
      break;
  }
  record.volume_settable = info.volumeSetAble == 0   ? 0
                           : info.volumeSetAble == 1 ? 1
                                                     : -1;
  if (info.deviceFlow == dev::kFlowRender)
    record.is_current = dev::SameId(record, current_playout);
  else if (info.deviceFlow == dev::kFlowCapture)
    record.is_current = dev::SameId(record, current_capture);
  return record;
}

const char* AudioDeviceListEventName(int32_t event) {
  switch (event) {
    case kSystemEventAddInput:
      return "kSystemEvent_AddInput";
    case kSystemEventRemoveInput:
      return "kSystemEvent_RemoveInput";
    case kSystemEventAddOutput:
      return "kSystemEvent_AddOutput";
    case kSystemEventRemoveOutput:
      return "kSystemEvent_RemoveOutput";
    default:
      return "kSystemEvent_Uknown";
  }
}

std::shared_ptr<PlatformAudioHook> AudioPlatformHooks::MakeAudioHook(
    const EngineContextRef& context,
    IVexoAudioEngine* engine) {
  (void)context;
  (void)engine;
  return std::make_shared<PlatformAudioHook>();
}

void RtcAudioManager::EnumerateAudioDevices(
    int32_t flow,
    std::vector<AudioDeviceRecord>* list) {
  IVexoAudioEngineDevice* device = DeviceControl();
  const int32_t count = device ? device->get_devices_num(flow) : 0;
  if (count <= 0) {
    if (flow == rtc_audio_manager_devices::kFlowCapture)
      ReportRtcAudioDevice(engine_, 2, "not find available audio equipment",
                           1002);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    char name[kVexoAudioDeviceTextSize] = {};
    char id[kVexoAudioDeviceTextSize] = {};
    VexoAudioDeviceInfo info;
    // A device that cannot be read still takes its place in the list.
    device->get_device_by_index(flow, i, name, id);
    device->get_device_info(flow, id, &info);
    list->push_back(MakeAudioDeviceRecord(info, current_playout_device_,
                                          current_capture_device_));
  }
}

bool RtcAudioManager::ReadDefaultDevice(int32_t flow,
                                        AudioDeviceRecord* record) {
  IVexoAudioEngineDevice* device = DeviceControl();
  if (!device)
    return false;
  char name[kVexoAudioDeviceTextSize] = {};
  char id[kVexoAudioDeviceTextSize] = {};
  if (device->get_device_by_option(
          flow, rtc_audio_manager_devices::kDefaultDeviceOption, name, id) != 0)
    return false;
  VexoAudioDeviceInfo info;
  if (device->get_device_info(flow, id, &info) != 0)
    return false;
  *record =
      MakeAudioDeviceRecord(info, AudioDeviceRecord(), AudioDeviceRecord());
  record->is_current = true;
  return true;
}

void RtcAudioManager::RecomputeCurrentFlags() {
  namespace dev = rtc_audio_manager_devices;
  for (AudioDeviceRecord& record : capture_devices_)
    record.is_current = current_capture_device_.device_id[0] != '\0' &&
                        dev::SameId(record, current_capture_device_);
  for (AudioDeviceRecord& record : playout_devices_)
    record.is_current = current_playout_device_.device_id[0] != '\0' &&
                        dev::SameId(record, current_playout_device_);
}

void RtcAudioManager::InitDeviceLists() {
  std::lock_guard<std::mutex> lock(device_list_mutex_);
  EnumerateAudioDevices(rtc_audio_manager_devices::kFlowCapture,
                        &capture_devices_);
  EnumerateAudioDevices(rtc_audio_manager_devices::kFlowRender,
                        &playout_devices_);
  if (!ReadDefaultDevice(rtc_audio_manager_devices::kFlowCapture,
                         &current_capture_device_))
    current_capture_device_ = AudioDeviceRecord();
  if (!ReadDefaultDevice(rtc_audio_manager_devices::kFlowRender,
                         &current_playout_device_))
    current_playout_device_ = AudioDeviceRecord();
  RecomputeCurrentFlags();
}

std::vector<AudioDeviceRecord> RtcAudioManager::GetCaptureDevices() {
  std::lock_guard<std::mutex> lock(device_list_mutex_);
  return capture_devices_;
}

std::vector<AudioDeviceRecord> RtcAudioManager::GetPlayoutDevices() {
  std::lock_guard<std::mutex> lock(device_list_mutex_);
  return playout_devices_;
}

AudioDeviceRecord RtcAudioManager::GetCurrentCaptureDevice() {
  std::lock_guard<std::mutex> lock(device_list_mutex_);
  return current_capture_device_;
}

AudioDeviceRecord RtcAudioManager::GetCurrentPlayoutDevice() {
  std::lock_guard<std::mutex> lock(device_list_mutex_);
  return current_playout_device_;
}

int32_t RtcAudioManager::SetPlayoutVolumeObserver(
    const std::string& device_id,
    AudioDeviceVolumeObserver* observer) {
  std::lock_guard<std::mutex> lock(playout_volume_observers_mutex_);
  if (observer) {
    playout_volume_observers_.clear();
    playout_volume_observers_[device_id] = observer;
  } else {
    playout_volume_observers_.erase(device_id);
  }
  return 0;
}

int32_t RtcAudioManager::SetCaptureVolumeObserver(
    const std::string& device_id,
    AudioDeviceVolumeObserver* observer) {
  std::lock_guard<std::mutex> lock(capture_volume_observers_mutex_);
  if (observer) {
    capture_volume_observers_.clear();
    capture_volume_observers_[device_id] = observer;
  } else {
    capture_volume_observers_.erase(device_id);
  }
  return 0;
}

int32_t RtcAudioManager::SetDeviceListObserver(
    AudioDeviceListObserver* observer) {
  std::lock_guard<std::mutex> lock(device_list_mutex_);
  device_list_observer_ = observer;
  return 0;
}

void RtcAudioManager::on_audio_device_state_changed(const char* device_id,
                                                    int32_t flow,
                                                    int32_t change,
                                                    const char* text) {
  namespace dev = rtc_audio_manager_devices;
  (void)text;
  const std::string id = device_id ? device_id : "";
  PublishMediaDeviceState(
      id, MediaDeviceTypeOfFlow(flow),
      change == dev::kChangeAdded ? dev::kStateAdded : dev::kStateRemoved, 0);
  std::lock_guard<std::mutex> lock(device_list_mutex_);
  if (!device_list_observer_)
    return;
  IVexoAudioEngineDevice* device = DeviceControl();
  VexoAudioDeviceInfo info;
  if (!device || device->get_device_info(flow, id.c_str(), &info) != 0)
    return;
  AudioDeviceRecord record = MakeAudioDeviceRecord(
      info, current_playout_device_, current_capture_device_);
  std::vector<AudioDeviceRecord>* list = nullptr;
  int32_t event = -1;
  if (flow == dev::kFlowCapture) {
    list = &capture_devices_;
    event = change == dev::kChangeAdded     ? kSystemEventAddInput
            : change == dev::kChangeRemoved ? kSystemEventRemoveInput
                                            : -1;
  } else if (flow == dev::kFlowRender) {
    list = &playout_devices_;
    event = change == dev::kChangeAdded     ? kSystemEventAddOutput
            : change == dev::kChangeRemoved ? kSystemEventRemoveOutput
                                            : -1;
  }
  if (!list || event < 0)
    return;
  const int32_t old_count = static_cast<int32_t>(list->size());
  if (change == dev::kChangeAdded) {
    list->push_back(record);
    std::vector<AudioDeviceRecord> array(*list);
    device_list_observer_->OnAudioDeviceListChanged(
        event, &record, 1, array.data(), old_count, array.data(),
        old_count + 1);
    return;
  }
  auto found = list->begin();
  for (; found != list->end(); ++found) {
    if (std::strncmp(found->device_id, id.c_str(), kVexoAudioDeviceTextSize) ==
        0)
      break;
  }
  if (found == list->end())
    return;
  AudioDeviceRecord removed = *found;
  list->erase(found);
  std::vector<AudioDeviceRecord> array(*list);
  array.push_back(removed);
  device_list_observer_->OnAudioDeviceListChanged(
      event, &removed, 1, array.data(), old_count, array.data(), old_count - 1);
}

void RtcAudioManager::on_default_device_changed(int32_t flow,
                                                const char* device_id) {
  namespace dev = rtc_audio_manager_devices;
  (void)device_id;
  if (flow != dev::kFlowCapture && flow != dev::kFlowRender)
    return;
  std::unique_lock<std::mutex> lock(device_list_mutex_);
  AudioDeviceRecord& current = flow == dev::kFlowCapture
                                   ? current_capture_device_
                                   : current_playout_device_;
  IVexoAudioEngineDevice* device = DeviceControl();
  char name[kVexoAudioDeviceTextSize] = {};
  char id[kVexoAudioDeviceTextSize] = {};
  if (!device || device->get_device_by_option(flow, dev::kDefaultDeviceOption,
                                              name, id) != 0) {
    current = AudioDeviceRecord();
    RecomputeCurrentFlags();
    return;
  }
  VexoAudioDeviceInfo info;
  if (device->get_device_info(flow, id, &info) != 0)
    return;
  AudioDeviceRecord record =
      MakeAudioDeviceRecord(info, AudioDeviceRecord(), AudioDeviceRecord());
  record.is_current = true;
  const AudioDeviceRecord old = current;
  current = record;
  RecomputeCurrentFlags();
  if (device_list_observer_)
    device_list_observer_->OnAudioDeviceListChanged(
        flow == dev::kFlowCapture ? kSystemEventDefaultCaptureChanged
                                  : kSystemEventDefaultPlayoutChanged,
        nullptr, 0, &old, 1, &record, 1);
  lock.unlock();
  const int32_t type = MediaDeviceTypeOfFlow(flow);
  PublishMediaDeviceState(old.device_id, type, dev::kStateResignSystemDefault,
                          0);
  PublishMediaDeviceState(record.device_id, type,
                          dev::kStateBecomeSystemDefault, 0);
}

void RtcAudioManager::on_volume_changed(int32_t flow,
                                        int32_t volume,
                                        bool muted,
                                        bool system,
                                        const char* device_id) {
  namespace dev = rtc_audio_manager_devices;
  const std::string id = device_id ? device_id : "";
  std::mutex* mutex = nullptr;
  std::map<std::string, AudioDeviceVolumeObserver*>* observers = nullptr;
  if (flow == dev::kFlowRender) {
    mutex = &playout_volume_observers_mutex_;
    observers = &playout_volume_observers_;
  } else if (flow == dev::kFlowCapture) {
    mutex = &capture_volume_observers_mutex_;
    observers = &capture_volume_observers_;
  } else {
    return;
  }
  std::lock_guard<std::mutex> lock(*mutex);
  for (const auto& entry : *observers) {
    if (entry.first == id && entry.second)
      entry.second->OnDeviceVolumeChanged(volume, muted, system);
  }
}

void RtcAudioManager::StartAudioPlaybackDeviceTest(const char* path,
                                                   int32_t interval) {
  if (audio_device_manager_)
    audio_device_manager_->startAudioPlaybackDeviceTest(path, interval);
}

void RtcAudioManager::StopAudioPlaybackDeviceTest() {
  if (audio_device_manager_)
    audio_device_manager_->stopAudioPlaybackDeviceTest();
}

void RtcAudioManager::StartAudioDeviceRecordTest(int32_t interval) {
  if (audio_device_manager_)
    audio_device_manager_->startAudioDeviceRecordTest(interval);
}

void RtcAudioManager::StopAudioDeviceRecordAndPlayTest() {
  if (audio_device_manager_)
    audio_device_manager_->stopAudioDeviceRecordAndPlayTest();
}

void RtcAudioManager::StopAudioDevicePlayTest() {
  if (audio_device_manager_)
    audio_device_manager_->stopAudioDevicePlayTest();
}

int32_t RtcAudioManager::SetCaptureDeviceOption(bool enable) {
  IVexoAudioEngineDevice* device = DeviceControl();
  return device ? device->set_device_value(1, 1004, VaeValue(enable)) : -1;
}

int32_t RtcAudioManager::SetMobileMicStrategy(int32_t strategy) {
  return audio_engine_ ? audio_engine_->set_value(kEngineOptMobileMicStrategy,
                                                  VaeValue(strategy))
                       : -1;
}

void RtcAudioManager::UpdateChannelProfile(int32_t room_profile,
                                           const std::string& channel_profile) {
  audio_configuration_->updateVpaasChannelProfile(room_profile,
                                                  channel_profile);
  if (platform_audio_hook_)
    platform_audio_hook_->OnConfigurationChanged();
}

void RtcAudioManager::UpdateSceneConfig() {
  audio_configuration_->onSceneConfigUpdated();
  if (platform_audio_hook_)
    platform_audio_hook_->OnConfigurationChanged();
}

void RtcAudioManager::ApplyRuntimeScene(const std::string& scene) {
  audio_configuration_->applyRuntimeSceneConfigure(scene);
}

}  // namespace vexo
