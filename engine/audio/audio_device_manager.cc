#include "engine/audio/audio_device_manager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "base/engine/engine_log.h"
#include "base/engine/guarded_post_task.h"
#include "base/engine/not_available.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/audio_mixing/audio_mixing_aux_streams.h"
#include "engine/bus/vexo_rtc_api_params.h"
#include "engine/permissions/media_permission.h"
#include "room/manager/device_collection.h"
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

// One device of `direction` as the public entry; false when its index
// lookup fails.
bool ReadDeviceEntry(IVexoAudioEngineDevice* device,
                     int32_t direction,
                     int32_t index,
                     vexortc::DeviceCollectionEntry* entry) {
  char name[kVexoAudioDeviceTextSize] = {0};
  char id[kVexoAudioDeviceTextSize] = {0};
  if (device->get_device_by_index(direction, index, name, id) != 0)
    return false;
  name[kVexoAudioDeviceTextSize - 1] = '\0';
  id[kVexoAudioDeviceTextSize - 1] = '\0';
  VexoAudioDeviceInfo info;
  device->get_device_info(direction, id, &info);
  *entry = vexortc::DeviceCollectionEntry();
  CopyText(entry->device_id, id);
  CopyText(entry->device_name, name);
  info.containerId[kVexoAudioDeviceTextSize - 1] = '\0';
  CopyText(entry->container_id, info.containerId);
  entry->vid = info.vid;
  entry->pid = info.pid;
  entry->transport_type = TransportTypeOf(info.property);
  entry->volume_settable = VolumeSettableOf(info.volumeSetAble);
  char default_name[kVexoAudioDeviceTextSize] = {0};
  char default_id[kVexoAudioDeviceTextSize] = {0};
  device->get_device_by_option(direction, kOptionSystemDefault, default_name,
                               default_id);
  default_id[kVexoAudioDeviceTextSize - 1] = '\0';
  entry->is_system_default = std::strcmp(default_id, entry->device_id) == 0;
  return true;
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
    vexortc::DeviceCollectionEntry entry;
    if (adm::ReadDeviceEntry(device, direction, i, &entry))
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

// The standalone manager ----------------------------------------------------

namespace audio_device_manager {

constexpr int32_t kEngineOptionLoopbackA = 41;
constexpr int32_t kEngineOptionLoopbackB = 3;
constexpr int32_t kRouteEarpiece = 2;
constexpr int32_t kRouteSpeakerphone = 3;

int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

VaeAudioFormat InputTestFormat() {
  VaeAudioFormat format;
  format.sample_rate = 48000;
  format.channel_num = 1;
  format.alloc_bitrate_bps = 96000;
  format.bitrate_bps = 96000;
  format.frame_duration_ms = 20;
  format.aac_trans_type = 5;
  format.aac_aot = 0;
  format.codec_type = 10000;
  format.dtx = false;
  return format;
}

// The process-wide audio engine with one reference held, released when the
// last of this object and the aux streams it made goes. Its aux streams are
// the engine's own, so that a playback test starts the engine's playout
// device; self-driven when there is no engine.
class SharedStandaloneEngine : public StandaloneDeviceEngine {
 public:
  SharedStandaloneEngine() : engine_(AcquireEngine()), aux_(engine_) {}
  IVexoAudioEngineDevice* device() override {
    return engine_ ? engine_->device_interface() : nullptr;
  }
  VexoAudioInputStream* create_input_stream(const char* name) override {
    return engine_ ? engine_->create_input_stream(name) : nullptr;
  }
  void destroy_input_stream(VexoAudioInputStream* stream) override {
    if (engine_)
      engine_->destroy_input_stream(stream);
  }
  int32_t set_value(int32_t key, const VaeValue& value) override {
    return engine_ ? engine_->set_value(key, value) : -1;
  }
  VexoAudioAuxStream* create_aux_stream(const char* name) override {
    return aux_.create_aux_stream(name);
  }
  void destroy_aux_stream(VexoAudioAuxStream* stream) override {
    aux_.destroy_aux_stream(stream);
  }

 private:
  static std::shared_ptr<VexoAudioEngineImp> AcquireEngine() {
    VexoAudioEngineImp* engine = vae_get_shared_engine();
    if (engine == nullptr)
      return nullptr;
    return std::shared_ptr<VexoAudioEngineImp>(
        engine, [](VexoAudioEngineImp*) { vae_release_shared_engine(); });
  }

  const std::shared_ptr<VexoAudioEngineImp> engine_;
  MixingAuxStreamFactory aux_;
};

// A device list read from the engine at each call; holds one reference of
// its manager until it is released.
class LiveDeviceCollection : public vexortc::IDeviceCollection {
 public:
  LiveDeviceCollection(AudioDeviceManagerExImpl* manager, int32_t direction)
      : manager_(manager), direction_(direction) {}
  int getCount() override {
    return manager_ ? manager_->DeviceCount(direction_) : -1;
  }
  int getDevice(int index, char* name, char* id) override {
    if (index < 0 || manager_ == nullptr || name == nullptr || id == nullptr ||
        index >= manager_->DeviceCount(direction_)) {
      return -1;
    }
    IVexoAudioEngineDevice* device = manager_->engine()->device();
    if (device == nullptr)
      return -1;
    char device_name[kVexoAudioDeviceTextSize] = {0};
    char device_id[kVexoAudioDeviceTextSize] = {0};
    const int32_t result =
        device->get_device_by_index(direction_, index, device_name, device_id);
    if (result == 0) {
      device_name[kVexoAudioDeviceTextSize - 1] = '\0';
      device_id[kVexoAudioDeviceTextSize - 1] = '\0';
      CopyText(name, device_name);
      CopyText(id, device_id);
    }
    return result;
  }
  void release() override { delete this; }
  // The whole entry of the device, read now; -1 when it cannot be.
  int getDevice(int index, vexortc::DeviceCollectionEntry* entry) override {
    if (entry == nullptr || index < 0 || manager_ == nullptr ||
        index >= manager_->DeviceCount(direction_)) {
      return -1;
    }
    IVexoAudioEngineDevice* device = manager_->engine()->device();
    vexortc::DeviceCollectionEntry read;
    if (device == nullptr || !ReadDeviceEntry(device, direction_, index, &read))
      return -1;
    *entry = read;
    return 0;
  }

 private:
  ~LiveDeviceCollection() override {
    AudioDeviceManagerExImpl* manager = manager_;
    manager_ = nullptr;
    if (manager != nullptr)
      manager->release();
  }

  AudioDeviceManagerExImpl* manager_;
  const int32_t direction_;
};

}  // namespace audio_device_manager

std::unique_ptr<StandaloneDeviceEngine> AcquireStandaloneDeviceEngine() {
  return std::make_unique<adm::SharedStandaloneEngine>();
}

DeviceTestVolumeObserver::DeviceTestVolumeObserver(
    int32_t interval_ms,
    vexortc::IAudioDeviceEventHandler* handler,
    bool loopback,
    std::function<int64_t()> now_ms)
    : interval_ms_(interval_ms),
      next_report_ms_(now_ms() + interval_ms),
      handler_(handler),
      loopback_(loopback),
      now_ms_(std::move(now_ms)) {}

int32_t DeviceTestVolumeObserver::AudioLevelOf(const VaeAudioBuffer& buffer) {
  if (buffer.format.codec_type != 10000 || buffer.payload == nullptr)
    return -1;
  const size_t n = buffer.length / 2;
  if (n == 0)
    return 127;
  const int16_t* samples = reinterpret_cast<const int16_t*>(buffer.payload);
  double energy = 0;
  for (size_t i = 0; i < n; ++i)
    energy += static_cast<double>(samples[i]) * samples[i];
  const double rms = std::sqrt(energy / static_cast<double>(n)) / 32767.0;
  if (rms <= 0)
    return 127;
  const double level = -20.0 * std::log10(rms);
  return level >= 127 ? 127 : level <= 0 ? 0 : static_cast<int32_t>(level);
}

int32_t DeviceTestVolumeObserver::on_push_audio_buffer(
    VexoAudioInputStream*,
    const VaeAudioBuffer& buffer) {
  if (interval_ms_ <= 0)
    return -1;
  const int64_t now = now_ms_();
  if (now <= next_report_ms_)
    return 0;
  next_report_ms_ = now + interval_ms_;
  // The engine's buffers carry no level of their own: it is measured from
  // the PCM; other codecs give no report.
  const int32_t level = AudioLevelOf(buffer);
  if (handler_ == nullptr || level < 0)
    return 0;
  const int volume = std::max(0, 254 - 2 * level);
  if (loopback_)
    handler_->onLoopbackAudioVolumeIndication(volume);
  else
    handler_->onRecordingAudioVolumeIndication(volume);
  return 0;
}

AudioDeviceManagerExImpl::AudioDeviceManagerExImpl(
    vexortc::IAudioDeviceEventHandler* handler,
    std::unique_ptr<StandaloneDeviceEngine> engine)
    : handler_(handler),
      device_control_(nullptr),
      engine_(engine ? std::move(engine) : AcquireStandaloneDeviceEngine()),
      now_ms_(adm::SteadyNowMs) {
  device_control_ = engine_->device();
}

AudioDeviceManagerExImpl::~AudioDeviceManagerExImpl() {
  Close();
}

void AudioDeviceManagerExImpl::SetClockForTesting(
    std::function<int64_t()> now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ms_ = std::move(now_ms);
}

int32_t AudioDeviceManagerExImpl::DeviceCount(int32_t direction) {
  return device_control_ ? device_control_->get_devices_num(direction) : 0;
}

void AudioDeviceManagerExImpl::AddListReference() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++ref_count_;
}

vexortc::IDeviceCollection*
AudioDeviceManagerExImpl::enumerateAudioPlaybackDevices() {
  AddListReference();
  return new adm::LiveDeviceCollection(this, adm::kRender);
}

vexortc::IDeviceCollection*
AudioDeviceManagerExImpl::enumerateAudioCaptureDevices() {
  AddListReference();
  return new adm::LiveDeviceCollection(this, adm::kCapture);
}

void AudioDeviceManagerExImpl::followSystemPlaybackDevice(bool followed) {
  if (device_control_)
    device_control_->follow_system_playback_device(followed);
}

void AudioDeviceManagerExImpl::followSystemCaptureDevice(bool followed) {
  if (device_control_)
    device_control_->follow_system_capture_device(followed);
}

int AudioDeviceManagerExImpl::SetDeviceOf(int32_t direction,
                                          const char* device_id) {
  const std::string wanted = device_id ? device_id : "";
  if (!device_control_)
    return -1;
  const int32_t count = device_control_->get_devices_num(direction);
  for (int32_t i = 0; i < count; ++i) {
    char name[kVexoAudioDeviceTextSize] = {0};
    char id[kVexoAudioDeviceTextSize] = {0};
    device_control_->get_device_by_index(direction, i, name, id);
    id[kVexoAudioDeviceTextSize - 1] = '\0';
    if (wanted == id)
      return device_control_->set_device(direction, id);
  }
  return -1;
}

int AudioDeviceManagerExImpl::GetVolumeOf(int32_t direction,
                                          unsigned int* volume) {
  if (volume == nullptr || !device_control_)
    return -1;
  uint32_t value = 0;
  const int result = device_control_->get_volume(direction, &value);
  if (result == 0)
    *volume = value;
  return result;
}

int AudioDeviceManagerExImpl::GetMuteOf(int32_t direction, bool* mute) {
  if (mute == nullptr || !device_control_)
    return -1;
  bool value = false;
  const int result = device_control_->get_mute(direction, &value);
  if (result == 0)
    *mute = value;
  return result;
}

int AudioDeviceManagerExImpl::GetDeviceInUseOf(
    int32_t direction,
    char device_id[vexortc::kDeviceTextSize]) {
  if (device_id == nullptr || !device_control_)
    return -1;
  char name[kVexoAudioDeviceTextSize] = {0};
  char id[kVexoAudioDeviceTextSize] = {0};
  const int result = device_control_->get_device_by_option(
      direction, adm::kOptionInUse, name, id);
  if (result == 0) {
    id[kVexoAudioDeviceTextSize - 1] = '\0';
    adm::CopyText(device_id, id);
  }
  return result;
}

int AudioDeviceManagerExImpl::setAudioPlaybackDevice(const char* device_id) {
  return SetDeviceOf(adm::kRender, device_id);
}

int AudioDeviceManagerExImpl::setAudioCaptureDevice(const char* device_id) {
  return SetDeviceOf(adm::kCapture, device_id);
}

int AudioDeviceManagerExImpl::setAudioPlaybackDeviceVolume(
    unsigned int volume) {
  return device_control_ ? device_control_->set_volume(
                               adm::kRender, static_cast<int32_t>(volume))
                         : -1;
}

int AudioDeviceManagerExImpl::getAudioPlaybackDeviceVolume(
    unsigned int* volume) {
  return GetVolumeOf(adm::kRender, volume);
}

int AudioDeviceManagerExImpl::setAudioCaptureDeviceVolume(unsigned int volume) {
  return device_control_ ? device_control_->set_volume(
                               adm::kCapture, static_cast<int32_t>(volume))
                         : -1;
}

int AudioDeviceManagerExImpl::getAudioCaptureDeviceVolume(
    unsigned int* volume) {
  return GetVolumeOf(adm::kCapture, volume);
}

int AudioDeviceManagerExImpl::setAudioPlaybackDeviceMute(bool mute) {
  return device_control_ ? device_control_->set_mute(adm::kRender, mute) : -1;
}

int AudioDeviceManagerExImpl::getAudioPlaybackDeviceMute(bool* mute) {
  return GetMuteOf(adm::kRender, mute);
}

int AudioDeviceManagerExImpl::setAudioCaptureDeviceMute(bool mute) {
  return device_control_ ? device_control_->set_mute(adm::kCapture, mute) : -1;
}

int AudioDeviceManagerExImpl::getAudioCaptureDeviceMute(bool* mute) {
  return GetMuteOf(adm::kCapture, mute);
}

int AudioDeviceManagerExImpl::getAudioPlaybackDevice(
    char device_id[vexortc::kDeviceTextSize]) {
  return GetDeviceInUseOf(adm::kRender, device_id);
}

int AudioDeviceManagerExImpl::getAudioCaptureDevice(
    char device_id[vexortc::kDeviceTextSize]) {
  return GetDeviceInUseOf(adm::kCapture, device_id);
}

int AudioDeviceManagerExImpl::initAudioPlaybackDeviceForTest(
    const char* device_id) {
  if (!device_control_)
    return -1;
  return AudioDeviceManagerImpl::MapDeviceCheckResult(
      device_control_->check_device_active(adm::kRender,
                                           device_id ? device_id : ""));
}

int AudioDeviceManagerExImpl::initAudioCaptureDeviceForTest(
    const char* device_id) {
  auto status = std::make_shared<std::atomic<int32_t>>(-1);
  CheckMediaPermission(kMediaPermissionAudio, [status](int32_t granted) {
    status->store(granted == 0 ? -1 : 0);
  });
  if (status->load() != 0)
    return -2;
  if (!device_control_)
    return -1;
  return AudioDeviceManagerImpl::MapDeviceCheckResult(
      device_control_->check_device_active(adm::kCapture,
                                           device_id ? device_id : ""));
}

void AudioDeviceManagerExImpl::EndPlaybackLocked() {
  if (playback_test_stream_ == nullptr)
    return;
  playback_test_stream_->stop_stream();
  engine_->destroy_aux_stream(playback_test_stream_);
  playback_test_stream_ = nullptr;
}

int AudioDeviceManagerExImpl::startAudioPlaybackDeviceTest(
    const char* test_audio_file_path,
    int) {
  std::lock_guard<std::mutex> lock(mutex_);
  EndPlaybackLocked();
  playback_test_stream_ = engine_->create_aux_stream("playback_device_test");
  if (playback_test_stream_ == nullptr)
    return -1;
  playback_test_stream_->set_aux_stream_source_path(
      test_audio_file_path ? test_audio_file_path : "");
  playback_test_stream_->set_value(kAuxOptionPlayout, VaeValue(true));
  playback_test_stream_->set_value(kAuxOptionKind,
                                   VaeValue(int32_t{kAuxKindFile}));
  return playback_test_stream_->start_stream();
}

int AudioDeviceManagerExImpl::stopAudioPlaybackDeviceTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  EndPlaybackLocked();
  return 0;
}

int AudioDeviceManagerExImpl::startAudioDeviceRecordTest(int) {
  return 0;
}

int AudioDeviceManagerExImpl::stopAudioDeviceRecordAndPlayTest() {
  return 0;
}

int AudioDeviceManagerExImpl::stopAudioDevicePlayTest() {
  return 0;
}

void AudioDeviceManagerExImpl::EndRecordingLocked() {
  if (recording_test_stream_ != nullptr) {
    recording_test_stream_->set_input_stream_sink(nullptr);
    recording_test_stream_->stop_stream();
    engine_->destroy_input_stream(recording_test_stream_);
    recording_test_stream_ = nullptr;
  }
  recording_observer_.reset();
}

void AudioDeviceManagerExImpl::EndLoopbackLocked() {
  if (loopback_test_stream_ != nullptr) {
    loopback_test_stream_->set_input_stream_sink(nullptr);
    engine_->set_value(adm::kEngineOptionLoopbackA, VaeValue(false));
    engine_->set_value(adm::kEngineOptionLoopbackB, VaeValue(false));
    loopback_test_stream_->stop_stream();
    engine_->destroy_input_stream(loopback_test_stream_);
    loopback_test_stream_ = nullptr;
  }
  loopback_observer_.reset();
}

void AudioDeviceManagerExImpl::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ref_count_-- > 1)
      return;
    EndRecordingLocked();
    EndPlaybackLocked();
    EndLoopbackLocked();
  }
  delete this;
}

int AudioDeviceManagerExImpl::setEnableSpeakerphone(bool enable) {
  if (!device_control_)
    return -1;
  return device_control_->set_default_audio_route(
      enable ? adm::kRouteSpeakerphone : adm::kRouteEarpiece);
}

int AudioDeviceManagerExImpl::StartInputTest(bool loopback,
                                             int32_t interval_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  VexoAudioInputStream** stream =
      loopback ? &loopback_test_stream_ : &recording_test_stream_;
  std::unique_ptr<DeviceTestVolumeObserver>* observer =
      loopback ? &loopback_observer_ : &recording_observer_;
  if (loopback)
    EndLoopbackLocked();
  else
    EndRecordingLocked();
  *observer = std::make_unique<DeviceTestVolumeObserver>(interval_ms, handler_,
                                                         loopback, now_ms_);
  *stream = engine_->create_input_stream(loopback ? "loopback_device_test"
                                                  : "recording_device_test");
  if (*stream == nullptr)
    return -1;
  (*stream)->set_value(10002, VaeValue(false));
  (*stream)->set_value(10001, VaeValue(false));
  (*stream)->set_stream_format(adm::InputTestFormat());
  (*stream)->set_input_stream_sink(observer->get());
  const int32_t started = (*stream)->start_stream();
  if (!loopback)
    return started;
  engine_->set_value(adm::kEngineOptionLoopbackA, VaeValue(true));
  engine_->set_value(adm::kEngineOptionLoopbackB, VaeValue(true));
  return 0;
}

int AudioDeviceManagerExImpl::startAudioRecordingDeviceTest(
    int indication_interval) {
  return StartInputTest(false, indication_interval);
}

int AudioDeviceManagerExImpl::stopAudioRecordingDeviceTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  EndRecordingLocked();
  return 0;
}

int AudioDeviceManagerExImpl::startAudioDeviceLoopbackTest(
    int indication_interval) {
  return StartInputTest(true, indication_interval);
}

int AudioDeviceManagerExImpl::stopAudioDeviceLoopbackTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  EndLoopbackLocked();
  return 0;
}

}  // namespace vexo
