#include "engine/components/vexo_rtc_vpaas_manager.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/callbacks/engine_internal_event_handler.h"
#include "engine/engine_service_components.h"
#include "room/manager/room_manager.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_request.h"
#include "rtc/util/logsdk/engine_services.h"
#include "stats/stream_stats/stats_cache.h"

namespace vexo {
namespace vpaas_manager {

constexpr char kSourceFile[] = "vexo_rtc_vpaas_manager";
constexpr char kConfigKey[] = "VexoRtcEngine_VexoVpassConfig";
constexpr char kSceneKey[] = "VexoRtcEngine_VexoVpassConfig_Scene";

SourceLocation Here(int line) {
  return SourceLocation(kSourceFile, line);
}

std::string SubscriberName(const void* object) {
  char name[24];
  std::snprintf(name, sizeof(name), "0x%016" PRIxPTR,
                reinterpret_cast<uintptr_t>(object));
  return name;
}

// A decimal text as an int; -1 when it is empty or not a number.
int32_t ChannelProfile(const std::string& text) {
  if (text.empty())
    return -1;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return end && *end == '\0' ? static_cast<int32_t>(value) : -1;
}

const char* Flag(bool value) {
  return value ? "1" : "0";
}

}  // namespace vpaas_manager

VpaasManager::VpaasManager(const EngineContextRef& engine)
    : engine_(engine), subscriber_name_(vpaas_manager::SubscriberName(this)) {
  MessageBus::Subscribe(
      kBusSignalingAck,
      Wrap([this](const BusMessage& message) { OnAckMessage(message); }),
      subscriber_name_, engine_);
  MessageBus::Subscribe(
      kBusSignalingPush,
      Wrap([this](const BusMessage& message) { OnPushMessage(message); }),
      subscriber_name_, engine_);
  MessageBus::Subscribe(
      kBusSignalingEvent,
      Wrap([this](const BusMessage& message) { OnSignalingEvent(message); }),
      subscriber_name_, engine_);
}

VpaasManager::~VpaasManager() {
  Invalidate();
  // A manager that was started and never stopped is not called any more.
  Stop();
  SetRoomObserver(nullptr);
  MessageBus::Unsubscribe(kBusSignalingAck, subscriber_name_, engine_);
  MessageBus::Unsubscribe(kBusSignalingPush, subscriber_name_, engine_);
  MessageBus::Unsubscribe(kBusSignalingEvent, subscriber_name_, engine_);
}

void VpaasManager::CreateComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotServerConfigManager))
    return;
  engine.SetComponent(kSlotServerConfigManager,
                      std::make_shared<VpaasManager>(engine));
}

void VpaasManager::StartComponent(const EngineContextRef& engine) {
  if (std::shared_ptr<VpaasManager> manager = GetVpaasManager(engine))
    manager->Start();
}

void VpaasManager::StopComponent(const EngineContextRef& engine) {
  if (std::shared_ptr<VpaasManager> manager = GetVpaasManager(engine))
    manager->Stop();
}

void VpaasManager::DestroyComponent(const EngineContextRef& engine) {
  engine.RemoveComponent(kSlotServerConfigManager);
}

std::shared_ptr<VpaasManager> GetVpaasManager(const EngineContextRef& engine) {
  return engine.GetComponentAs<VpaasManager>(kSlotServerConfigManager);
}

namespace vpaas_manager {

std::shared_ptr<RTCRoomEventSender> RoomEventSenderOf(
    const EngineContextRef& engine) {
  std::shared_ptr<RoomManager> rooms = GetRoomManager(engine).lock();
  return rooms ? rooms->GetRoomEventSender().lock() : nullptr;
}

}  // namespace vpaas_manager

// The rooms' lifecycle notices reach the manager while it runs; values are
// stored through the statistics cache once its controller runs.
void VpaasManager::Start() {
  if (std::shared_ptr<RTCRoomEventSender> sender =
          vpaas_manager::RoomEventSenderOf(engine_))
    sender->AddObserver(static_cast<RoomLifecycleObserver*>(this));
  std::shared_ptr<StatsReportController> controller =
      GetStatsReportController(engine_);
  if (!controller)
    return;
  std::lock_guard<std::mutex> lock(stats_cache_mutex_);
  stats_cache_ = controller->GetStatsCache();
}

void VpaasManager::Stop() {
  if (std::shared_ptr<RTCRoomEventSender> sender =
          vpaas_manager::RoomEventSenderOf(engine_))
    sender->RemoveObserver(static_cast<RoomLifecycleObserver*>(this));
}

void VpaasManager::PostGuarded(std::function<void()> task) {
  if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
    queue->PostTask(vpaas_manager::Here(__LINE__), Wrap(std::move(task)));
}

void VpaasManager::OnAckMessage(const BusMessage& message) {
  // The room publishes its typed acknowledgement and request objects.
  auto ack = std::static_pointer_cast<SignalingAck>(
      BusMessage::GetParam(message, "ack_name"));
  if (!ack)
    return;
  auto request = std::static_pointer_cast<SignalingRequest>(
      BusMessage::GetParam(message, "request_obj"));
  SignalingRequestRecord request_copy =
      request ? SignalingRequestRecordOf(*request) : SignalingRequestRecord();
  SignalingAckRecord ack_copy = SignalingAckRecordOf(*ack);
  switch (ack_copy.kind) {
    case kAckJoinRoom:
      PostGuarded([this, ack_copy, request_copy] {
        OnJoinRoomAck(ack_copy, request_copy);
      });
      break;
    case kAckStartPushStream:
    case kAckStopPushStream:
      PostGuarded([this, ack_copy] { OnPushStreamAck(ack_copy); });
      break;
    case kAckGetClientConfig:
      PostGuarded([this, ack_copy, request_copy] {
        OnGetClientConfigAck(ack_copy, request_copy);
      });
      break;
    default:
      break;
  }
}

void VpaasManager::OnPushMessage(const BusMessage& message) {
  auto push = std::static_pointer_cast<SignalingPushRecord>(
      BusMessage::GetParam(message, "push_name"));
  if (!push || push->kind != kPushSceneConfig)
    return;
  SignalingPushRecord copy = *push;
  PostGuarded([this, copy] { ApplyGetSceneConfig(copy); });
}

void VpaasManager::OnSignalingEvent(const BusMessage& message) {
  const int32_t* sig_name = BusParamByName<int32_t>(message, "sig_name");
  if (!sig_name || (*sig_name != 2 && *sig_name != 3))
    return;
  PostGuarded([this] { applied_ = false; });
}

void VpaasManager::OnJoinRoomAck(const SignalingAckRecord& ack,
                                 const SignalingRequestRecord& request) {
  if (ack.code != 200)
    return;
  const int32_t channel_profile =
      vpaas_manager::ChannelProfile(request.channel_profile);
  if (!applied_.exchange(true)) {
    StoreConfigText(ack.config_text);
    ApplyEngineConfig();
  }
  NotifyRoomJoinConfig(channel_profile, ack, request.room_id);
}

void VpaasManager::OnPushStreamAck(const SignalingAckRecord& ack) {
  if (ack.code != 200)
    return;
  if (!applied_)
    StoreConfigText(ack.config_text);
  NotifyRoomJoinConfig(-1, ack, std::string());
}

void VpaasManager::OnGetClientConfigAck(const SignalingAckRecord& ack,
                                        const SignalingRequestRecord& request) {
  if (ack.code != 200)
    return;
  if (std::shared_ptr<EngineVpaasConfig> config =
          GetEngineVpaasConfig(engine_)) {
    config->SetConfigText(ack.config_text);
    config->SetSceneConfigText(ack.scene_config_text);
  }
  if (std::shared_ptr<RoomObserver> observer = room_observer()) {
    observer->OnClientConfigUpdated(
        vpaas_manager::ChannelProfile(request.channel_profile),
        ack.config_text);
  }
}

void VpaasManager::ApplyGetSceneConfig(const SignalingPushRecord& push) {
  if (std::shared_ptr<EngineVpaasConfig> config =
          GetEngineVpaasConfig(engine_)) {
    config->SetSceneConfigText(push.scene_config_text);
    StoreValue(engine_.app_id() + vpaas_manager::kSceneKey,
               push.scene_config_text);
  }
  if (std::shared_ptr<RoomObserver> observer = room_observer()) {
    observer->OnSceneConfigUpdated();
  } else {
    EngineLogMessage(kEngineLogError, vpaas_manager::Here(__LINE__),
                     "operator()", "Talv")
        << "ApplyGetSceneConfig with null room observer.";
  }
}

void VpaasManager::SetRoomObserver(RoomObserver* observer) {
  // A plain observer is held through a reference that owns nothing.
  std::shared_ptr<RoomObserver> holder(observer, [](RoomObserver*) {});
  std::lock_guard<std::mutex> lock(room_observer_mutex_);
  unowned_room_observer_ = observer ? holder : nullptr;
  room_observer_ = unowned_room_observer_;
}

void VpaasManager::SetRoomObserver(
    const std::shared_ptr<RoomObserver>& observer) {
  std::lock_guard<std::mutex> lock(room_observer_mutex_);
  unowned_room_observer_.reset();
  room_observer_ = observer;
}

std::shared_ptr<RoomObserver> VpaasManager::room_observer() {
  std::lock_guard<std::mutex> lock(room_observer_mutex_);
  return room_observer_.lock();
}

void VpaasManager::NotifyRoomJoinConfig(int32_t channel_profile,
                                        const SignalingAckRecord& ack,
                                        const std::string& room_id) {
  std::shared_ptr<RoomObserver> observer = room_observer();
  if (!observer)
    return;
  std::shared_ptr<EngineVpaasConfig> config = GetEngineVpaasConfig(engine_);
  if (!config)
    return;
  RoomJoinConfig join;
  join.srtp = ack.srtp;
  join.fake_video = ack.fake_video;
  join.config_text = config->GetConfigText();
  join.push_audio_timeout = ack.push_audio_timeout;
  join.push_video_timeout = ack.push_video_timeout;
  join.channel_profile = channel_profile;
  observer->OnFirstRoomJoinSuccess(join, room_id);
}

void VpaasManager::StoreConfigText(const std::string& text) {
  std::shared_ptr<EngineVpaasConfig> config = GetEngineVpaasConfig(engine_);
  if (!config)
    return;
  config->SetConfigText(text);
  StoreValue(engine_.app_id() + vpaas_manager::kConfigKey, text);
}

void VpaasManager::StoreValue(const std::string& key,
                              const std::string& value) {
  std::shared_ptr<StatsCache> cache;
  {
    std::lock_guard<std::mutex> lock(stats_cache_mutex_);
    cache = stats_cache_.lock();
  }
  if (cache)
    cache->PersistValue(key, value);
  else
    persistentcache_set_value(key, value, 0, -1);
}

int32_t VpaasManager::LogLevelFromName(const std::string& name) {
  if (name == "debug")
    return 0;
  if (name == "trace")
    return 1;
  if (name == "info")
    return 2;
  if (name == "warning")
    return 3;
  if (name == "error")
    return 4;
  return 5;
}

void VpaasManager::ApplyEngineConfig() {
  std::shared_ptr<EngineVpaasConfig> config = GetEngineVpaasConfig(engine_);
  if (!config)
    return;
  const std::string app = engine_.app_id();
  const VpaasModule1Config m = config->GetModule1Config();
  StoreValue(app + "StatsFreq",
             std::to_string(m.stats_freq.value_or(2000)) + "\n");
  StoreValue(app + "MeribeStatsFreq",
             std::to_string(m.meribe_stats_freq.value_or(2000)) + "\n");
  StoreValue(app + "enable_websocket",
             vpaas_manager::Flag(m.enable_websocket.value_or(true)));
  StoreValue(app + "enable_kestil",
             vpaas_manager::Flag(m.enable_kestil.value_or(true)));
  if (m.log_websocket_url)
    StoreValue(app + "log_websocket_url", *m.log_websocket_url);
  if (m.resource_manager_url)
    StoreValue(app + "resource_manager_url", *m.resource_manager_url);
  const int32_t priority = m.work_thread_priority.value_or(2);
  if (priority >= 1 && priority <= 5) {
    StoreValue(app + "worker_queue_priority", std::to_string(priority));
    if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
      queue->SetPriority(priority);
  }
  const bool show_filename = m.show_filename.value_or(true);
  StoreValue("rtc_log_show_filename", vpaas_manager::Flag(show_filename));
  SetEngineLogShowFileName(show_filename);
  const int32_t level = LogLevelFromName(m.vexo_log_level.value_or("trace"));
  StoreValue("rtc_log_level", std::to_string(level));
  SetEngineLogMinSeverity(level);
  if (m.engine_feedback)
    StoreValue(app + "engine_feedback_url", *m.engine_feedback);
  StoreValue(app + "support_client_mix",
             m.support_client_mix && *m.support_client_mix == 0 ? "0" : "1");
  StoreValue(app + "hardware_ear_monitor_in_openlist",
             vpaas_manager::Flag(m.hardware_ear_monitor.value_or(false)));
  if (m.join_room_sdp_profile && *m.join_room_sdp_profile != -1)
    StoreValue(app + "join_room_request_sdp_profile",
               std::to_string(*m.join_room_sdp_profile));
  if (m.rtc_crash_for_test && *m.rtc_crash_for_test != -1)
    StoreValue(app + "rtc_crash_for_test",
               std::to_string(*m.rtc_crash_for_test));
  if (m.effect_format) {
    const bool i420 = *m.effect_format == "i420";
    StoreValue(app + "effect_format", vpaas_manager::Flag(i420));
    if (std::shared_ptr<EngineProperties> properties =
            GetEngineProperties(engine_))
      properties->SetEffectI420Format(i420 ? 1 : 0);
  }
  if (m.effect_proc_mode)
    StoreValue(app + "effect_proc_mode", *m.effect_proc_mode);
}

void VpaasManager::OnLastRoomLeave() {
  applied_.exchange(false);
  if (std::shared_ptr<RoomObserver> observer = room_observer())
    observer->OnLastRoomLeave();
}

void VpaasManager::OnLocalPublisherCreate(const std::string& text) {
  if (std::shared_ptr<RoomObserver> observer = room_observer())
    observer->OnLocalPublisherCreate(text);
}

void VpaasManager::OnLocalPublisherDestroy() {
  if (std::shared_ptr<RoomObserver> observer = room_observer())
    observer->OnLocalPublisherDestroy();
}

}  // namespace vexo
