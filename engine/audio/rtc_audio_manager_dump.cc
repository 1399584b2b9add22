// The audio manager's audio dump and the dump part of the server's engine
// configuration. Engine calls of a dump run on the manager's dump queue, in
// posting order.
#include <json/json.h>

#include <memory>
#include <sstream>
#include <string>

#include "audio/engine/vae_engine_impl.h"
#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/guarded_post_task.h"
#include "base/engine/message_bus.h"
#include "base/rtc/json.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/vexo_rtc_bus_params.h"

namespace vexo {

namespace rtc_audio_manager_dump {

constexpr int32_t kEventAudioSampleState = 5202;
constexpr int32_t kDefaultDumpLengthMs = 600000;

std::string DumpFlags(bool running, bool enabled, bool global) {
  std::ostringstream text;
  text << "audio dump audio_dump_start_ : " << (running ? 1 : 0)
       << " enable_audio_dump_ : " << (enabled ? 1 : 0)
       << "global enable audio dump switch:" << (global ? 1 : 0);
  return text.str();
}

}  // namespace rtc_audio_manager_dump

void RtcAudioManager::OnAudioSampleNotification(void* user_data,
                                                int32_t code,
                                                const char* text) {
  if (user_data != nullptr) {
    static_cast<RtcAudioManager*>(user_data)->on_event(
        rtc_audio_manager_dump::kEventAudioSampleState, code, text);
  }
}

int32_t RtcAudioManager::StartAudioDump(const AudioDumpConfig& switches,
                                        const char* path) {
  const std::string where = path != nullptr ? path : "";
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media") << "StartAudioDump path : " << where;
  const bool enabled = enable_audio_dump_.load();
  const bool global = global_audio_dump_switch_.load();
  if (audio_dump_start_.load() || (!enabled && !global)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Media")
        << rtc_audio_manager_dump::DumpFlags(audio_dump_start_.load(), enabled,
                                             global);
    return -1;
  }
  {
    std::lock_guard<std::mutex> lock(dump_mutex_);
    audio_dump_path_ = where;
    dump_switches_ = switches;
    dump_config_state_ = 1;
  }
  std::shared_ptr<TaskQueue> queue = DumpQueue();
  const bool forward_notifications = !enabled;
  queue->PostTask(
      VEXO_FROM_HERE, [this, where, switches, forward_notifications] {
        VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
            << AudioDumpConfigToString(switches);
        std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine();
        if (!audio)
          return;
        if (forward_notifications)
          audio->set_audio_sample_callback(this, &OnAudioSampleNotification);
        audio->start_audio_sample(where.c_str(), switches);
      });
  if (!enabled)
    ScheduleDumpStop(queue);
  audio_dump_start_ = true;
  return 0;
}

void RtcAudioManager::ScheduleDumpStop(
    const std::shared_ptr<TaskQueue>& queue) {
  const int64_t task_id = TaskQueue::NextTaskId();
  {
    std::lock_guard<std::mutex> lock(dump_mutex_);
    dump_stop_task_id_ = task_id;
  }
  const int64_t delay_ns =
      static_cast<int64_t>(audio_dump_length_.load()) * 1000000;
  queue->PostDelayedTask(VEXO_FROM_HERE, delay_ns, lifetime_guard_.Wrap([this] {
    if (std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine()) {
      audio->stop_audio_sample();
    }
    audio_dump_start_ = false;
  }),
                         task_id);
}

int32_t RtcAudioManager::StopAudioDump() {
  const bool enabled = enable_audio_dump_.load();
  const bool global = global_audio_dump_switch_.load();
  if (!audio_dump_start_.load() || (!enabled && !global)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Media")
        << rtc_audio_manager_dump::DumpFlags(audio_dump_start_.load(), enabled,
                                             global);
    return -1;
  }
  std::shared_ptr<TaskQueue> queue;
  {
    std::lock_guard<std::mutex> lock(dump_queue_mutex_);
    queue = dump_queue_;
  }
  if (!queue)
    return 0;
  int64_t task_id = -1;
  {
    std::lock_guard<std::mutex> lock(dump_mutex_);
    task_id = dump_stop_task_id_;
  }
  if (task_id >= 0)
    queue->CancelTask(task_id);
  queue->PostTask(VEXO_FROM_HERE, [this] {
    if (std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine()) {
      audio->set_audio_sample_callback(nullptr, nullptr);
      audio->stop_audio_sample();
    }
    on_event(rtc_audio_manager_dump::kEventAudioSampleState, 0, "stop");
  });
  audio_dump_start_ = false;
  return 0;
}

bool RtcAudioManager::SavedAudioDump(std::string* path,
                                     AudioDumpConfig* switches) {
  std::lock_guard<std::mutex> lock(dump_mutex_);
  if (dump_config_state_ == -1)
    return false;
  if (path != nullptr)
    *path = audio_dump_path_;
  if (switches != nullptr)
    *switches = dump_switches_;
  return true;
}

void RtcAudioManager::SetServerConfig(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  std::string errors;
  std::istringstream in(text);
  if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject())
    return;
  if (root.isMember("engine_whitelist_config")) {
    const Json::Value& whitelist = root["engine_whitelist_config"];
    const bool empty =
        whitelist.isNull() ||
        (whitelist.isString() && whitelist.asString().empty()) ||
        ((whitelist.isObject() || whitelist.isArray()) && whitelist.empty());
    if (!empty) {
      VEXO_ENGINE_LOG(kEngineLogInfo, "Media") << "whitelist is not empty";
      if (std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine())
        audio->set_server_configure(text.c_str());
    } else {
      VEXO_ENGINE_LOG(kEngineLogInfo, "Media") << "whitelist is empty";
    }
  }
  if (root.isMember("engine_APM_dump_api_global_switch")) {
    bool enable = false;
    if (!rtc::GetBoolFromJsonObject(root["engine_APM_dump_api_global_switch"],
                                    "enable", &enable)) {
      VEXO_ENGINE_LOG(kEngineLogWarning, "Media") << "Not found enable object";
      enable = false;
    }
    global_audio_dump_switch_ = enable;
  }
  if (root.isMember("engine_APM_dump")) {
    const Json::Value& dump = root["engine_APM_dump"];
    bool enable = false;
    int length = 0;
    if (!rtc::GetBoolFromJsonObject(dump, "enable", &enable) ||
        !rtc::GetIntFromJsonObject(dump, "length", &length)) {
      VEXO_ENGINE_LOG(kEngineLogWarning, "Talv")
          << "Not found enable and length object";
      return;
    }
    audio_dump_length_ =
        length > 10 ? length : rtc_audio_manager_dump::kDefaultDumpLengthMs;
    enable_audio_dump_ = enable;
  }
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
      << "enable_audio_dump_ : " << (enable_audio_dump_.load() ? 1 : 0)
      << ", audio_dump_length: " << audio_dump_length_.load()
      << ", global enable audio dump switch: "
      << (global_audio_dump_switch_.load() ? 1 : 0);
  if (enable_audio_dump_.load())
    StartAudioDump(AudioDumpConfig::All(), "");
}

}  // namespace vexo
