#include "audio/device/vae_device_manager.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "audio/device/audio_device_event_proxy.h"
#include "audio/device/mac/audio_device_utils_mac.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"

namespace vexo {
namespace {

constexpr char kDeviceManagerFile[] = "vae_device_manager";

std::string CompactJsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

std::string DeviceManagerAddressText(const void* p) {
  char text[32];
  snprintf(text, sizeof(text), "%p", p);
  return text;
}

struct ProxyHolder {
  ProxyHolder() : proxy(CAudioEventListenerProxy::Create()) {}
  std::shared_ptr<CAudioEventListenerProxy> proxy;
};

}  // namespace

std::shared_ptr<CAudioEventListenerProxy> shared_audio_event_listener_proxy() {
  static ProxyHolder* holder = new ProxyHolder();
  return holder->proxy;
}

std::shared_ptr<AudioDeviceModuleImpl>
AudioDeviceModuleFactory::create_audio_device_module(
    AudioDeviceParameters* config,
    VexoAudioDeviceManager* manager) {
  return std::make_shared<AudioDeviceModuleImpl>(config, manager);
}

#define DM_LOG(sev, op) RTC_LOG(sev) << log_prefix(op)

std::string VexoAudioDeviceManager::log_prefix(const char* operation) const {
  return "[this: " + DeviceManagerAddressText(this) +
         "] VexoAudioDeviceManager." + operation + ", ";
}

bool VexoAudioDeviceManager::run_sync(const char* operation,
                                      const std::function<void()>& task) {
  if (!device_thread_active_.load() || !device_thread_) {
    DM_LOG(LS_WARNING, operation) << "device thread IN ACTIVE state.";
    return false;
  }
  if (device_thread_->IsCurrent()) {
    task();
    return true;
  }
  bool ran = false;
  device_thread_->Invoke<void>(
      rtc::Location(operation, kDeviceManagerFile, __LINE__), [&] {
        task();
        ran = true;
      });
  return ran;
}

void VexoAudioDeviceManager::post_task(const char* operation,
                                       std::function<void()> task) {
  if (!device_thread_)
    return;
  device_thread_->PostTask(
      rtc::Location(operation, kDeviceManagerFile, __LINE__),
      [this, operation, task = std::move(task)]() mutable {
        if (!device_thread_active_.load()) {
          DM_LOG(LS_WARNING, operation) << "device thread IN ACTIVE state.";
          return;
        }
        task();
      });
}

void VexoAudioDeviceManager::post_delayed_task(const char* operation,
                                               int64_t delay_ms,
                                               std::function<void()> task) {
  if (!device_thread_)
    return;
  device_thread_->PostDelayedTask(
      rtc::Location(operation, kDeviceManagerFile, __LINE__),
      [this, operation, task = std::move(task)]() mutable {
        if (!device_thread_active_.load()) {
          DM_LOG(LS_WARNING, operation) << "device thread IN ACTIVE state.";
          return;
        }
        task();
      },
      delay_ms);
}

VexoAudioDeviceManager::VexoAudioDeviceManager(
    bool has_real_device,
    VaeDeviceManagerContext* context,
    std::unique_ptr<AudioDeviceModuleFactory> factory)
    : has_real_device_(has_real_device),
      context_(context),
      factory_(std::move(factory)) {
  if (context_ != nullptr)
    doctor_ = context_->create_device_doctor(this);
  DM_LOG(LS_INFO, "VexoAudioDeviceManager") << "enter";
  device_thread_ = std::shared_ptr<rtc::Thread>(rtc::Thread::Create());
  device_thread_->SetName("VaeDeviceThread", nullptr);
  if (device_thread_->Start()) {
    DM_LOG(LS_INFO, "VexoAudioDeviceManager")
        << "VaeDeviceThread, start success";
    device_thread_active_.exchange(true);
  } else {
    DM_LOG(LS_ERROR, "VexoAudioDeviceManager")
        << "VaeDeviceThread, start failed!!";
  }
  DM_LOG(LS_INFO, "VexoAudioDeviceManager") << "leave";
}

VexoAudioDeviceManager::~VexoAudioDeviceManager() {
  DM_LOG(LS_INFO, "~VexoAudioDeviceManager") << "enter";
  run_sync("_remove_audio_device", [this] { _remove_audio_device(); });
  device_thread_active_.exchange(false);
  if (device_thread_) {
    device_thread_->Stop();
    device_thread_.reset();
  }
  // A module that the teardown task could not release goes here.
  std::atomic_store(&audio_device_, std::shared_ptr<AudioDeviceModuleImpl>());
  if (doctor_) {
    doctor_->stop();
    doctor_->uninit();
    doctor_.reset();
  }
  DM_LOG(LS_INFO, "~VexoAudioDeviceManager") << "leave";
}

void VexoAudioDeviceManager::initialize() {
  DM_LOG(LS_INFO, "initialize")
      << "enter, has_real_device_: " << (has_real_device_ ? 1 : 0);
  if (doctor_)
    doctor_->init();
  run_sync("initialize", [this] { _initialize_task(); });
  DM_LOG(LS_INFO, "initialize") << "leave";
}

void VexoAudioDeviceManager::_initialize_task() {
  interruption_processor_.set_host(this, device_thread_);
  const std::string t =
      std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
  capture_session_id_ = "capture-" + t + "-NA";
  playout_session_id_ = "play-" + t + "-NA";
  {
    std::lock_guard<std::mutex> lock(screen_lock_);
    share_capture_session_id_ = "share_capture-" + t + "-NA";
  }
  if (!device_config_) {
    device_config_ = std::make_unique<AudioDeviceParameters>();
    if (context_ != nullptr) {
      device_config_->playout_sample_rate = context_->play_sample_rate();
      device_config_->playout_channels = context_->play_channels();
      device_config_->record_sample_rate = context_->capture_sample_rate();
      device_config_->record_channels = context_->capture_channels();
    }
    device_config_->playout_frames_per_10ms =
        device_config_->playout_sample_rate / 100;
    device_config_->record_frames_per_10ms =
        device_config_->record_sample_rate / 100;
  }
  if (!audio_device_ && factory_) {
    std::atomic_store(&audio_device_, factory_->create_audio_device_module(
                                          device_config_.get(), this));
    if (audio_device_) {
      audio_device_->init();
      const int32_t layer =
          has_real_device_ ? kMacAudioUnitAudio : kPlatformExternalAudio;
      audio_device_->reset_audio_layer(kDeviceTypeRecord, layer);
      audio_device_->reset_audio_layer(kDeviceTypePlayout, layer);
    }
  }
  text_map_a_.clear();
  text_map_b_.clear();
  if (!has_real_device_) {
    set_external_audio_device(kDeviceTypeRecord, true);
    set_external_audio_device(kDeviceTypePlayout, true);
    return;
  }
  auto proxy = shared_audio_event_listener_proxy();
  proxy->init();
  proxy->add_event_observer(this);
  proxy->register_system_notification(true);
  _set_system_default_device(kDeviceTypeRecord, "device_manager_init");
  _set_system_default_device(kDeviceTypePlayout, "device_manager_init");
}

void VexoAudioDeviceManager::_remove_audio_device() {
  interruption_processor_.clear_host();
  if (has_real_device_) {
    auto proxy = shared_audio_event_listener_proxy();
    proxy->register_system_notification(false);
    proxy->register_record_sound_notification(current_capture_device_guid_,
                                              false);
    proxy->register_playout_sound_notification(current_render_device_guid_,
                                               false);
    proxy->remove_event_observer(this);
  }
  if (audio_device_) {
    DM_LOG(LS_INFO, "operator()") << "remove audio device";
    audio_device_->stop_fake_device(kDeviceTypePlayout);
    audio_device_->stop_fake_device(kDeviceTypeRecord);
    audio_device_->stop(kDeviceTypePlayout);
    audio_device_->stop(kDeviceTypeRecord);
    std::atomic_store(&audio_device_, std::shared_ptr<AudioDeviceModuleImpl>());
  }
  device_config_.reset();
  device_thread_active_.exchange(false);
}

void VexoAudioDeviceManager::add_event_observer(
    AudioDeviceManagerObserver* observer) {
  std::lock_guard<std::mutex> lock(observer_lock_);
  if (std::find(observers_.begin(), observers_.end(), observer) ==
      observers_.end())
    observers_.push_back(observer);
}

void VexoAudioDeviceManager::remove_event_observer(
    AudioDeviceManagerObserver* observer) {
  std::lock_guard<std::mutex> lock(observer_lock_);
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it == observers_.end()) {
    DM_LOG(LS_WARNING, "remove_event_observer")
        << "removing nonexistist event handler!";
    return;
  }
  observers_.erase(it);
}

AudioDeviceModuleImpl* VexoAudioDeviceManager::current_audio_device() {
  AudioDeviceModuleImpl* module = nullptr;
  run_sync("current_audio_device", [&] { module = audio_device_.get(); });
  return module;
}

void VexoAudioDeviceManager::report_api(Json::Value* params,
                                        const char* api,
                                        const char* file,
                                        int line,
                                        int32_t code,
                                        int64_t elapsed_ms,
                                        const char* message) {
  if (params == nullptr || api == nullptr || file == nullptr) {
    DM_LOG(LS_WARNING, "report_api") << "bad params";
    return;
  }
  const std::string full_name = std::string("[va_device] ") + api;
  std::lock_guard<std::mutex> lock(observer_lock_);
  for (AudioDeviceManagerObserver* observer : observers_) {
    if (observer == nullptr)
      continue;
    (*params)["_inst"] = DeviceManagerAddressText(observer);
    if (code == 0) {
      observer->on_api_call_entry(full_name, file, line,
                                  CompactJsonText(*params));
    } else {
      if (message != nullptr)
        (*params)["err_msg"] = message;
      (*params)["elapse"] = static_cast<Json::Int64>(elapsed_ms);
      observer->on_api_call_error(full_name, file, line, code,
                                  CompactJsonText(*params));
    }
  }
}

#define DM_REPORT(params, api, code, elapsed, message)                    \
  report_api(&(params), api, kDeviceManagerFile, __LINE__, code, elapsed, \
             message)

int32_t VexoAudioDeviceManager::get_devices_num(int32_t device_type) {
  int32_t r = -1;
  run_sync("get_devices_num", [&] {
    r = audio_device_ ? audio_device_->get_device_count(device_type) : -1;
  });
  return r;
}

int32_t VexoAudioDeviceManager::get_device_by_index(
    int32_t device_type,
    int32_t index,
    char name[kVexoAudioDeviceTextSize],
    char guid[kVexoAudioDeviceTextSize]) {
  int32_t r = -1;
  std::string n, g;
  run_sync("get_device_by_index", [&] {
    r = audio_device_
            ? audio_device_->get_device_by_index(device_type, index, &n, &g)
            : -1;
  });
  if (name != nullptr)
    snprintf(name, kVexoAudioDeviceTextSize, "%s", n.c_str());
  if (guid != nullptr)
    snprintf(guid, kVexoAudioDeviceTextSize, "%s", g.c_str());
  return r;
}

int32_t VexoAudioDeviceManager::get_device_by_option(
    int32_t device_type,
    int32_t option,
    char name[kVexoAudioDeviceTextSize],
    char guid[kVexoAudioDeviceTextSize]) {
  int32_t r = -1;
  std::string n, g;
  run_sync("get_device_by_option", [&] {
    r = audio_device_
            ? audio_device_->get_device_by_option(device_type, option, &n, &g)
            : -1;
  });
  if (name != nullptr)
    snprintf(name, kVexoAudioDeviceTextSize, "%s", n.c_str());
  if (guid != nullptr)
    snprintf(guid, kVexoAudioDeviceTextSize, "%s", g.c_str());
  return r;
}

int32_t VexoAudioDeviceManager::get_device_info(int32_t device_type,
                                                const char* guid,
                                                VexoAudioDeviceInfo* info) {
  if (guid == nullptr || info == nullptr)
    return -2;
  int32_t r = -1;
  const std::string id = guid;
  run_sync("get_device_info", [&] {
    r = audio_device_ ? audio_device_->get_device_info(device_type, id, info)
                      : -1;
  });
  return r;
}

int32_t VexoAudioDeviceManager::check_device_active(int32_t device_type,
                                                    const char* guid) {
  if (guid == nullptr)
    return -2;
  int32_t r = -1;
  const std::string id = guid;
  run_sync("check_device_active", [&] {
    r = audio_device_ ? audio_device_->check_device(device_type, id) : -1;
  });
  return r;
}

int32_t VexoAudioDeviceManager::set_device(int32_t device_type,
                                           const char* guid) {
  const std::string id = guid != nullptr ? guid : "";
  int32_t r = -1;
  run_sync("set_device", [&] {
    DM_LOG(LS_INFO, "operator()") << "enter, device_type: " << device_type
                                  << " follow_system_playback_device_: "
                                  << (follow_system_playback_device_ ? 1 : 0)
                                  << " follow_system_capture_device_: "
                                  << (follow_system_capture_device_ ? 1 : 0);
    if (device_type == kDeviceTypeRecord)
      r = follow_system_capture_device_ ? -2 : _set_device(device_type, id);
    else if (device_type == kDeviceTypePlayout)
      r = follow_system_playback_device_ ? -2 : _set_device(device_type, id);
    else
      r = -2;
  });
  return r;
}

void VexoAudioDeviceManager::_stop_playout() {
  DM_LOG(LS_INFO, "_stop_playout") << "StopPlay";
  if (audio_device_)
    audio_device_->stop(kDeviceTypePlayout);
  if (context_ != nullptr) {
    context_->playout_running = false;
    context_->publish_running_states();
  }
}

void VexoAudioDeviceManager::_stop_recording() {
  DM_LOG(LS_INFO, "_stop_recording") << "StopRecord";
  if (audio_device_)
    audio_device_->stop(kDeviceTypeRecord);
  if (context_ != nullptr) {
    context_->capture_running = false;
    context_->publish_running_states();
  }
}

int32_t VexoAudioDeviceManager::_set_device(int32_t device_type,
                                            const std::string& guid) {
  const int64_t start = rtc::TimeMillis();
  Json::Value params(Json::objectValue);
  params["device_type"] = device_type;
  params["device_guid"] = guid;
  if (device_type > 1 || device_type < 0 || guid.empty()) {
    DM_REPORT(params, "_set_device", -2, rtc::TimeMillis() - start,
              "invalid device_type");
    if (device_type == kDeviceTypePlayout)
      current_render_device_guid_.clear();
    else if (device_type == kDeviceTypeRecord)
      current_capture_device_guid_.clear();
    return -2;
  }
  DM_REPORT(params, "_set_device", 0, 0, nullptr);
  if (!audio_device_)
    return -1;
  if (device_type == kDeviceTypeRecord)
    _stop_recording();
  else
    _stop_playout();
  int32_t r = audio_device_->set_device(device_type, guid);
  if (r == 0) {
    auto proxy = shared_audio_event_listener_proxy();
    std::string name, id;
    VexoAudioDeviceInfo info;
    if (device_type == kDeviceTypeRecord) {
      proxy->register_record_sound_notification(current_capture_device_guid_,
                                                false);
      proxy->register_record_sound_notification(guid, true);
      audio_device_->get_device_by_option(kDeviceTypeRecord, 0, &name, &id);
      current_capture_device_name_ = name;
      current_capture_device_guid_ = id;
      audio_device_->get_device_info(kDeviceTypeRecord,
                                     current_capture_device_guid_, &info);
      capture_pid_text_ = AudioDeviceIdHex(info.pid);
      capture_vid_text_ = AudioDeviceIdHex(info.vid);
    } else {
      proxy->register_playout_sound_notification(current_render_device_guid_,
                                                 false);
      proxy->register_playout_sound_notification(guid, true);
      audio_device_->get_device_by_option(kDeviceTypePlayout, 0, &name, &id);
      current_render_device_name_ = name;
      current_render_device_guid_ = id;
      audio_device_->get_device_info(kDeviceTypePlayout,
                                     current_render_device_guid_, &info);
      render_pid_text_ = AudioDeviceIdHex(info.pid);
      render_vid_text_ = AudioDeviceIdHex(info.vid);
      audio_device_->set_value(
          kDeviceTypeRecord, kDeviceOptionPlayoutDeviceId,
          VaeDeviceOptionValue::FromText(current_render_device_guid_));
    }
    interruption_processor_.set_record_restart_pending(false);
    interruption_processor_.set_playout_restart_pending(false);
  }
  _apply_device_whitelist();
  if (device_type == kDeviceTypeRecord && record_need_started_)
    r = _start_recording();
  else if (device_type == kDeviceTypePlayout && playout_need_started_)
    r = _start_playout();
  if (r != 0)
    DM_REPORT(params, "_set_device", r, rtc::TimeMillis() - start, "failed");
  return r;
}

int32_t VexoAudioDeviceManager::_set_system_default_device(
    int32_t device_type,
    const std::string& reason) {
  DM_LOG(LS_INFO, "_set_system_default_device")
      << " device_type: " << device_type << " reason:" << reason;
  if (!audio_device_) {
    DM_LOG(LS_WARNING, "_set_system_default_device")
        << " failed, audio_device_ is null.";
    return -1;
  }
  if (device_type > 1 || device_type < 0)
    return -2;
  std::string name, id;
  int32_t r = audio_device_->get_device_by_option(device_type, 1, &name, &id);
  std::string screen_name;
  {
    std::lock_guard<std::mutex> lock(screen_lock_);
    screen_name = screen_device_name_;
  }
  if (device_type == kDeviceTypePlayout && name == screen_name) {
    DM_LOG(LS_INFO, "_set_system_default_device")
        << "system default render device is virtual device";
    const int32_t n = audio_device_->get_device_count(kDeviceTypePlayout);
    for (int32_t i = 0; i < n; ++i) {
      DM_LOG(LS_INFO, "_set_system_default_device")
          << "_audio_device_switch_strategy(), current playback default "
             "device is virtual, try another one, num: "
          << n;
      if (audio_device_->get_device_by_index(kDeviceTypePlayout, i, &name,
                                             &id) != 0) {
        DM_LOG(LS_WARNING, "_set_system_default_device")
            << "_audio_device_switch_strategy, get_device_by_index fail, i: "
            << i;
        break;
      }
      if (name != screen_name) {
        DM_LOG(LS_INFO, "_set_system_default_device")
            << "_audio_device_switch_strategy, find the non-virtual device"
            << ", device_name: " << name << ", device_id: " << id;
        break;
      }
    }
  }
  if (r != 0) {
    DM_LOG(LS_WARNING, "_set_system_default_device")
        << " get_device_by_option failed "
        << " device_type: " << device_type << " reason:" << reason;
    return r;
  }
  r = _set_device(device_type, id);
  if (r != 0) {
    DM_LOG(LS_WARNING, "_set_system_default_device")
        << " _set_device failed "
        << " device_type: " << device_type << " reason:" << reason;
    return r;
  }
  if (device_type == kDeviceTypeRecord) {
    system_default_record_guid_ = current_capture_device_guid_;
    system_default_record_name_ = current_capture_device_name_;
  } else {
    system_default_playout_guid_ = current_render_device_guid_;
    system_default_playout_name_ = current_render_device_name_;
    share_device_guid_ = current_render_device_guid_;
    share_device_name_ = current_render_device_name_;
  }
  return 0;
}

void VexoAudioDeviceManager::follow_system_playback_device(bool follow) {
  run_sync("follow_system_playback_device", [&] {
    DM_LOG(LS_INFO, "operator()") << "enter, followed: " << (follow ? 1 : 0)
                                  << " follow_system_playback_device_: "
                                  << (follow_system_playback_device_ ? 1 : 0);
    if (follow != follow_system_playback_device_) {
      follow_system_playback_device_ = follow;
      if (follow)
        _set_system_default_device(kDeviceTypePlayout,
                                   "follow_system_playback_device:1");
    }
    DM_LOG(LS_INFO, "operator()") << "leave";
  });
}

void VexoAudioDeviceManager::follow_system_capture_device(bool follow) {
  run_sync("follow_system_capture_device", [&] {
    DM_LOG(LS_INFO, "operator()") << "enter, followed: " << (follow ? 1 : 0)
                                  << " follow_system_capture_device_: "
                                  << (follow_system_capture_device_ ? 1 : 0);
    if (follow != follow_system_capture_device_) {
      follow_system_capture_device_ = follow;
      if (follow)
        _set_system_default_device(kDeviceTypeRecord,
                                   "follow_system_capture_device:1");
    }
    DM_LOG(LS_INFO, "operator()") << "leave";
  });
}

void VexoAudioDeviceManager::_doctor_step() {
  if (context_ != nullptr && context_->doctor_enabled() && doctor_) {
    doctor_->set_threshold(context_->doctor_report_threshold());
    doctor_->start();
  }
}

int32_t VexoAudioDeviceManager::_start_playout() {
  DM_LOG(LS_INFO, "_start_playout") << "StartPlay";
  _doctor_step();
  if (!audio_device_)
    return -1;
  if (audio_device_->is_started(kDeviceTypePlayout)) {
    if (!extern_audio_render_enable_ && context_ != nullptr) {
      context_->playout_running = true;
      context_->publish_running_states();
    }
    return 0;
  }
  ++playout_session_counter_;
  playout_session_id_ =
      "play-" +
      std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(this))) +
      "-" + std::to_string(playout_session_counter_);
  const int32_t r = audio_device_->start(kDeviceTypePlayout);
  if (r == 0 && !extern_audio_render_enable_ && context_ != nullptr) {
    context_->playout_running = true;
    context_->publish_running_states();
  }
  return r;
}

int32_t VexoAudioDeviceManager::_start_recording() {
  DM_LOG(LS_INFO, "_start_recording") << "StartRecord, real";
  _doctor_step();
  if (!audio_device_)
    return -1;
  if (!audio_device_->is_started(kDeviceTypeRecord)) {
    ++capture_session_counter_;
    capture_session_id_ =
        "capture-" +
        std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(this))) +
        "-" + std::to_string(capture_session_counter_);
    const int32_t r = audio_device_->start(kDeviceTypeRecord);
    if (r != 0)
      return r;
  }
  if (!extern_audio_capture_enable_ && context_ != nullptr) {
    context_->capture_running = true;
    context_->publish_running_states();
  }
  return 0;
}

int32_t VexoAudioDeviceManager::_start_fake_device(int32_t device_type) {
  if (device_type == kDeviceTypeRecord) {
    DM_LOG(LS_INFO, "_start_fake_device") << "StartRecord, fake";
    if (!extern_audio_capture_enable_ && context_ != nullptr) {
      context_->fake_device = true;
      context_->publish_running_states();
    }
    return audio_device_ ? audio_device_->start_fake_device(device_type) : -1;
  }
  if (device_type == kDeviceTypePlayout) {
    DM_LOG(LS_INFO, "_start_fake_device") << "StartPlayout, fake";
    return audio_device_ ? audio_device_->start_fake_device(device_type) : -1;
  }
  return 0;
}

int32_t VexoAudioDeviceManager::_stop_fake_device(int32_t device_type) {
  if (device_type == kDeviceTypeRecord) {
    DM_LOG(LS_INFO, "_stop_fake_device") << "StopRecord, fake";
    if (!extern_audio_capture_enable_ && context_ != nullptr) {
      context_->fake_device = false;
      context_->publish_running_states();
    }
    return audio_device_ ? audio_device_->stop_fake_device(device_type) : -1;
  }
  if (device_type == kDeviceTypePlayout) {
    DM_LOG(LS_INFO, "_stop_fake_device") << "StopPlayout, fake";
    return audio_device_ ? audio_device_->stop_fake_device(device_type) : -1;
  }
  return 0;
}

int32_t VexoAudioDeviceManager::start_device(int32_t device_type) {
  const int64_t start = rtc::TimeMillis();
  Json::Value params(Json::objectValue);
  params["device_type"] = device_type;
  DM_REPORT(params, "start_device", 0, 0, nullptr);
  int32_t r = -1;
  run_sync("start_device", [&] {
    DM_LOG(LS_INFO, "operator()") << "start_device type:" << device_type;
    if (device_type == kDeviceTypeRecord) {
      DM_LOG(LS_INFO, "operator()") << "start_device(), StartRecord";
      record_need_started_ = true;
      r = _start_recording();
      DM_LOG(LS_INFO, "operator()")
          << "start_device(), StartRecord, end, res: " << r;
    } else if (device_type == kDeviceTypePlayout) {
      DM_LOG(LS_INFO, "operator()") << "start_device(), StartPlay, begin";
      playout_need_started_ = true;
      r = _start_playout();
      DM_LOG(LS_INFO, "operator()")
          << "start_device(), StartPlay, end, res: " << r;
    } else {
      r = 0;
    }
  });
  if (r != 0)
    DM_REPORT(params, "start_device", r, rtc::TimeMillis() - start, "");
  return r;
}

int32_t VexoAudioDeviceManager::stop_device(int32_t device_type) {
  const int64_t start = rtc::TimeMillis();
  Json::Value params(Json::objectValue);
  params["device_type"] = device_type;
  DM_REPORT(params, "stop_device", 0, 0, nullptr);
  int32_t r = -1;
  run_sync("stop_device", [&] {
    _stop_fake_device(device_type);
    if (device_type == kDeviceTypeRecord) {
      DM_LOG(LS_INFO, "operator()") << "stop_device(), StopRecord";
      DM_LOG(LS_INFO, "_stop_recording") << "StopRecord";
      r = audio_device_ ? audio_device_->stop(kDeviceTypeRecord) : -1;
      if (context_ != nullptr)
        context_->capture_running = false;
      record_need_started_ = false;
    } else if (device_type == kDeviceTypePlayout) {
      DM_LOG(LS_INFO, "operator()") << "stop_device(), StopPlay";
      DM_LOG(LS_INFO, "_stop_playout") << "StopPlay";
      r = audio_device_ ? audio_device_->stop(kDeviceTypePlayout) : -1;
      if (context_ != nullptr)
        context_->playout_running = false;
      playout_need_started_ = false;
    } else {
      r = 0;
    }
  });
  if (r != 0)
    DM_REPORT(params, "stop_device", r, rtc::TimeMillis() - start, "");
  return r;
}

void VexoAudioDeviceManager::shutdown_current_device() {
  DM_LOG(LS_INFO, "shutdown_current_device") << "enter";
  const int64_t start = rtc::TimeMillis();
  run_sync("shutdown_current_device", [&] {
    _stop_fake_device(kDeviceTypePlayout);
    _stop_fake_device(kDeviceTypeRecord);
    _stop_playout();
    _stop_recording();
    record_need_started_ = false;
    playout_need_started_ = false;
    can_record_restart_ = false;
    can_playout_restart_ = false;
  });
  DM_LOG(LS_INFO, "shutdown_current_device")
      << "leave"
      << ", time_cost:" << rtc::TimeMillis() - start;
}

int32_t VexoAudioDeviceManager::set_volume(int32_t device_type,
                                           uint32_t volume) {
  DM_LOG(LS_INFO, "set_volume")
      << "device_type: " << DeviceTypeName(device_type)
      << ", volume: " << volume;
  if (volume > 255)
    return -2;
  int32_t r = -1;
  run_sync("set_volume", [&] {
    r = audio_device_ ? audio_device_->set_volume(device_type, volume) : -1;
  });
  return r;
}

int32_t VexoAudioDeviceManager::get_volume(int32_t device_type,
                                           uint32_t* volume) {
  int32_t r = -1;
  run_sync("get_volume", [&] {
    r = audio_device_ ? audio_device_->get_volume(device_type, volume) : -1;
  });
  return r;
}

int32_t VexoAudioDeviceManager::set_mute(int32_t device_type, bool mute) {
  DM_LOG(LS_INFO, "set_mute") << "device_type: " << DeviceTypeName(device_type)
                              << ", mute: " << (mute ? 1 : 0);
  int32_t r = -1;
  run_sync("set_mute", [&] {
    r = audio_device_ ? audio_device_->set_mute(device_type, mute) : -1;
  });
  return r;
}

int32_t VexoAudioDeviceManager::get_mute(int32_t device_type, bool* mute) {
  int32_t r = -1;
  run_sync("get_mute", [&] {
    r = audio_device_ ? audio_device_->get_mute(device_type, mute) : -1;
  });
  return r;
}

void VexoAudioDeviceManager::set_value(int32_t device_type,
                                       int32_t key,
                                       const VaeValue& value) {
  set_value(device_type, key, VaeDeviceOptionValue(value));
}

void VexoAudioDeviceManager::set_value(int32_t device_type,
                                       int32_t key,
                                       const VaeDeviceOptionValue& value) {
  DM_LOG(LS_INFO, "set_value") << "type:" << device_type << "key:" << key
                               << " value:" << value.to_string();
  const int64_t call_time = rtc::TimeMillis();
  if (key == kDeviceOptionDriverInstalled && value.is_bool()) {
    interruption_processor_.set_pass_restart_processing(value.as_bool());
    DM_LOG(LS_INFO, "set_value")
        << "update driver install state, pass_restart_processing =  "
        << value.as_bool();
  }
  // The value owns its payload, so the task keeps its own copy.
  post_task("set_value", [this, device_type, key, value, call_time] {
    if (device_config_)
      device_config_->device_options[key] = value;
    const int32_t r =
        audio_device_ ? audio_device_->set_value(device_type, key, value) : -1;
    if (r != 0) {
      Json::Value params(Json::objectValue);
      params["device_type"] = device_type;
      params["key"] = key;
      params["value"] = value.to_string();
      DM_REPORT(params, "set_value", r, rtc::TimeMillis() - call_time,
                "failed");
    }
  });
}

void VexoAudioDeviceManager::notify_engine_strategy(const std::string& text) {
  post_task("notify_engine_strategy", [this, text] {
    std::lock_guard<std::mutex> lock(observer_lock_);
    for (AudioDeviceManagerObserver* observer : observers_)
      observer->on_notify_engine_strategy(text);
  });
}

void VexoAudioDeviceManager::notify_restart_screen_capture() {
  post_task("notify_restart_screen_capture", [this] {
    std::lock_guard<std::mutex> lock(observer_lock_);
    for (AudioDeviceManagerObserver* observer : observers_)
      observer->on_audio_share_device_system_default_changed();
  });
}

int32_t VexoAudioDeviceManager::set_external_audio_device(int32_t device_type,
                                                          bool enable) {
  Json::Value params(Json::objectValue);
  params["device_type"] = device_type;
  params["enable"] = enable;
  params["record_need_started_"] = record_need_started_.load();
  params["playout_need_started_"] = playout_need_started_.load();
  if (!has_real_device_ && !enable) {
    DM_REPORT(params, "set_external_audio_device", -2, 0,
              "This engine does not support real device");
    return -2;
  }
  if (device_type > 1 || device_type < 0) {
    DM_REPORT(params, "set_external_audio_device", -2, 0,
              "device_type invalid");
    return -2;
  }
  DM_REPORT(params, "set_external_audio_device", 0, 0, nullptr);
  post_task("set_external_audio_device", [this, device_type, enable] {
    if (device_type == kDeviceTypeRecord)
      extern_audio_capture_enable_ = enable;
    else
      extern_audio_render_enable_ = enable;
    notify_engine_strategy(
        "set_external_audio_device(device_type:" + std::to_string(device_type) +
        ",enable:" + (enable ? "1" : "0") + ")");
  });
  return 0;
}

int32_t VexoAudioDeviceManager::set_external_audio_apm_enable(bool enable) {
  post_task("set_external_audio_apm_enable",
            [this, enable] { extern_audio_apm_enable_ = enable; });
  return 0;
}

int32_t VexoAudioDeviceManager::check_extern_device_format(int32_t sample_rate,
                                                           int32_t channels) {
  if (sample_rate != 8000 && sample_rate != 16000 && sample_rate != 32000 &&
      sample_rate != 44100 && sample_rate != 48000) {
    DM_LOG(LS_WARNING, "check_extern_device_format")
        << "illegal external source sample_rate format, its sample_rate is :"
        << sample_rate;
    return -2;
  }
  if (channels != 1 && channels != 2) {
    DM_LOG(LS_WARNING, "check_extern_device_format")
        << "illegal external source channels format, its channel is :"
        << channels;
    return -2;
  }
  return 0;
}

int32_t VexoAudioDeviceManager::push_external_record_frame(
    VaeAudioBuffer* buffer) {
  if (buffer == nullptr || buffer->payload == nullptr || buffer->length == 0)
    return -2;
  if (check_extern_device_format(buffer->format.sample_rate,
                                 buffer->format.channel_num) != 0)
    return -2;
  if (buffer->format.codec_type != 10000)
    return -2;
  // The module is set at initialisation and released at teardown; frames
  // pushed outside that window have nowhere to go.
  std::shared_ptr<AudioDeviceModuleImpl> module =
      std::atomic_load(&audio_device_);
  if (!module)
    return -3;
  if (context_ != nullptr && !context_->capture_running.load())
    context_->capture_running = true;
  int64_t result = 0;
  return module->push_external_record_buffer(buffer, &result);
}

int32_t VexoAudioDeviceManager::push_external_playout_frame(
    VaeAudioBuffer* buffer) {
  if (buffer == nullptr || buffer->payload == nullptr || buffer->length == 0)
    return -2;
  if (check_extern_device_format(buffer->format.sample_rate,
                                 buffer->format.channel_num) != 0)
    return -2;
  if (buffer->format.codec_type != 10000)
    return -2;
  std::shared_ptr<AudioDeviceModuleImpl> module =
      std::atomic_load(&audio_device_);
  if (!module)
    return -3;
  if (context_ != nullptr && !context_->playout_running.load())
    context_->playout_running = true;
  int64_t result = 0;
  const int32_t r = module->push_external_playout_buffer(buffer, &result);
  buffer->extra_b = result;
  return r;
}

void VexoAudioDeviceManager::set_screen_device_id(const char* id) {
  Json::Value params(Json::objectValue);
  if (id == nullptr) {
    DM_REPORT(params, "set_screen_device_id", -2, 0, "null guid");
    return;
  }
  params["guid"] = id;
  DM_REPORT(params, "set_screen_device_id", 0, 0, nullptr);
  const uint32_t numeric = static_cast<uint32_t>(strtoul(id, nullptr, 10));
  const std::string name = GetAudioDeviceName(GetAudioDeviceUID(numeric));
  std::lock_guard<std::mutex> lock(screen_lock_);
  screen_device_name_ = name;
}

void VexoAudioDeviceManager::enable_screen_capture(bool enable) {
  if (!enable)
    return;
  std::lock_guard<std::mutex> lock(screen_lock_);
  ++share_capture_session_counter_;
  share_capture_session_id_ =
      "share_capture-" +
      std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(this))) +
      "-" + std::to_string(share_capture_session_counter_);
}

#define DM_NOT_IMPLEMENTED(api, code)                 \
  do {                                                \
    Json::Value params(Json::objectValue);            \
    DM_REPORT(params, api, -5, 0, "not implemented"); \
    return code;                                      \
  } while (0)

int32_t VexoAudioDeviceManager::add_enable_audio_route_reference() {
  DM_NOT_IMPLEMENTED("add_enable_audio_route_reference", -1);
}
int32_t VexoAudioDeviceManager::remove_enable_audio_route_reference() {
  DM_NOT_IMPLEMENTED("remove_enable_audio_route_reference", -1);
}
int32_t VexoAudioDeviceManager::set_ios_external_audio_session_configuration(
    int32_t,
    int32_t,
    int32_t) {
  DM_NOT_IMPLEMENTED("set_ios_external_audio_session_configuration", -5);
}
int32_t VexoAudioDeviceManager::set_audio_route(int32_t) {
  DM_NOT_IMPLEMENTED("set_audio_route", -5);
}
int32_t VexoAudioDeviceManager::set_default_audio_route(int32_t) {
  DM_NOT_IMPLEMENTED("set_default_audio_route", -5);
}
#undef DM_NOT_IMPLEMENTED

int32_t VexoAudioDeviceManager::get_audio_route() {
  return -1;
}
int32_t VexoAudioDeviceManager::get_route_device_status() {
  return 0;
}
int32_t VexoAudioDeviceManager::init_hardware_ear_monitor() {
  return -5;
}
int32_t VexoAudioDeviceManager::enable_hardware_ear_monitor(bool) {
  return -5;
}
bool VexoAudioDeviceManager::is_hardware_ear_monitor_supported() {
  return false;
}
int32_t VexoAudioDeviceManager::set_ear_monitor_reverb(int32_t) {
  return -5;
}
int32_t VexoAudioDeviceManager::set_ear_monitor_equalizer(int32_t) {
  return -5;
}
int32_t VexoAudioDeviceManager::update_ear_monitor_volume() {
  return -5;
}
int32_t VexoAudioDeviceManager::set_record_media_mode_mic_source(int32_t) {
  return -5;
}
bool VexoAudioDeviceManager::is_ios_screen_captured() {
  return false;
}

std::string VexoAudioDeviceManager::current_device_guid(int32_t device_type) {
  std::string id;
  run_sync("current_device_guid", [&] {
    id = device_type == kDeviceTypeRecord ? current_capture_device_guid_
                                          : current_render_device_guid_;
  });
  return id;
}

std::string VexoAudioDeviceManager::current_device_name(int32_t device_type) {
  std::string name;
  run_sync("current_device_name", [&] {
    name = device_type == kDeviceTypeRecord ? current_capture_device_name_
                                            : current_render_device_name_;
  });
  return name;
}

std::string VexoAudioDeviceManager::session_id(int32_t device_type) {
  if (device_type == kDeviceTypeShare) {
    std::lock_guard<std::mutex> lock(screen_lock_);
    return share_capture_session_id_;
  }
  std::string id;
  run_sync("session_id", [&] {
    id = device_type == kDeviceTypeRecord ? capture_session_id_
                                          : playout_session_id_;
  });
  return id;
}

std::string VexoAudioDeviceManager::device_vid_text(int32_t device_type) {
  std::string text;
  run_sync("device_vid_text", [&] {
    text =
        device_type == kDeviceTypeRecord ? capture_vid_text_ : render_vid_text_;
  });
  return text;
}

std::string VexoAudioDeviceManager::device_pid_text(int32_t device_type) {
  std::string text;
  run_sync("device_pid_text", [&] {
    text =
        device_type == kDeviceTypeRecord ? capture_pid_text_ : render_pid_text_;
  });
  return text;
}

AudioDeviceParameters VexoAudioDeviceManager::device_config_copy() {
  AudioDeviceParameters copy;
  run_sync("device_config_copy", [&] {
    if (device_config_)
      copy = *device_config_;
  });
  return copy;
}

bool VexoAudioDeviceManager::external_enabled(int32_t device_type) {
  bool enabled = false;
  run_sync("external_enabled", [&] {
    enabled = device_type == kDeviceTypeRecord ? extern_audio_capture_enable_
                                               : extern_audio_render_enable_;
  });
  return enabled;
}

bool VexoAudioDeviceManager::follows_system(int32_t device_type) {
  bool follows = false;
  run_sync("follows_system", [&] {
    follows = device_type == kDeviceTypeRecord ? follow_system_capture_device_
                                               : follow_system_playback_device_;
  });
  return follows;
}

#undef DM_REPORT
#undef DM_LOG

}  // namespace vexo
