#include "room/manager/room_manager.h"

#include <algorithm>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/weak_queue_ref.h"
#include "room/core/room_task_poster.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/manager/local_stream_owner.h"
#include "room/manager/rtm_manager.h"
#include "room/room_bus_params.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/vexo_rtc_room_event_sender.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace room_manager {

void RemoveSlot(const EngineContextRef& engine, int32_t slot) {
  if (engine.HasComponent(slot))
    engine.RemoveComponent(slot);
}

constexpr char kSubscriberName[] = "RoomManager";
constexpr int32_t kGameInfoType = 0x10013;
constexpr int32_t kSignalingEventType = 0x1000E;
constexpr char kConfigSourceFile[] = "vexo_rtc_room_config_manager";

// The text of the parameter at `position`, or false when there is none.
bool TextAt(const BusMessage& message, size_t position, std::string* text) {
  const auto& params = message.params();
  if (position >= params.size() || !params[position].second ||
      !params[position].second->text)
    return false;
  *text = *params[position].second->text;
  return true;
}

}  // namespace room_manager

RoomManager::RoomManager(const EngineContextRef& engine)
    : engine_(engine),
      fail_report_manager_(std::make_shared<FailReportManager>(engine)),
      local_stream_owner_(std::make_shared<PublishRoomArbiter>()),
      room_event_sender_(std::make_shared<RTCRoomEventSender>(engine, "", "")) {
  // Ahead of the other handlers of the type.
  MessageBus::Subscribe(
      room_manager::kSignalingEventType,
      [this](const BusMessage& message) { OnSignalingEventMessage(message); },
      roomparam::PointerText(this), engine_, false);
  MessageBus::Subscribe(
      roomparam::kRoomReleasedType,
      [this](const BusMessage& message) { OnRoomReleasedMessage(message); },
      room_manager::kSubscriberName, engine_);
  MessageBus::Subscribe(
      room_manager::kGameInfoType,
      [this](const BusMessage& message) { OnGameInfoMessage(message); },
      roomparam::PointerText(this), engine_);
}

RoomManager::~RoomManager() {
  MessageBus::Unsubscribe(room_manager::kSignalingEventType,
                          roomparam::PointerText(this), engine_);
  MessageBus::Unsubscribe(room_manager::kGameInfoType,
                          roomparam::PointerText(this), engine_);
  MessageBus::Unsubscribe(roomparam::kRoomReleasedType,
                          room_manager::kSubscriberName, engine_);
  {
    GateWriteScope scope(connection_gate_);
    connection_observers_.clear();
    observer_.Reset();
  }
}

RTCRoomImpl* RoomManager::CreateRoom(const EngineContextRef& engine,
                                     const std::string& room_id,
                                     bool is_standalone,
                                     bool allow_shared,
                                     bool refuse_held) {
  bool refused_shared = false;
  {
    GateWriteScope scope(gate_);
    if (allow_shared) {
      if (exclusive_ids_.count(room_id) ||
          (refuse_held && shared_counts_.count(room_id)))
        refused_shared = true;
      else
        ++shared_counts_[room_id];
    } else {
      if (exclusive_ids_.count(room_id) || shared_counts_.count(room_id))
        return nullptr;
      exclusive_ids_[room_id] = 1;
    }
  }
  if (refused_shared) {
    BusMessage report(roomparam::kEngineCallbackType, VEXO_FROM_HERE);
    report.AddParam("callback_name", roomparam::MakeCallbackNameParam(
                                         kOnCreateRoomStateChanged));
    report.AddParam("room_id", roomparam::MakeTextParam(room_id));
    report.AddParam("err", roomparam::MakeIntParam(-1013));
    report.Post(engine);
    return nullptr;
  }
  RTCRoomImpl* room = nullptr;
  EngineContextRef ref = engine;
  WeakQueueRef worker(ref.GetWorkerQueue(), VEXO_FROM_HERE);
  worker.InvokeSync([&] {
    room = new RTCRoomImpl(engine, room_id, is_standalone);
    ReportRtcSdkApiCall(engine, room_id, ApiIdName(67), 0,
                        "{room_id: " + room_id + "}");
  });
  if (!room) {
    // Nothing was made: give the id back.
    GateWriteScope scope(gate_);
    if (allow_shared) {
      if (--shared_counts_[room_id] <= 0)
        shared_counts_.erase(room_id);
    } else {
      exclusive_ids_.erase(room_id);
    }
  }
  return room;
}

void RoomManager::OnRoomReleasedMessage(const BusMessage& message) {
  auto room_id = std::static_pointer_cast<std::string>(
      BusMessage::GetParam(message, "room_id"));
  if (!room_id)
    return;
  GateWriteScope scope(gate_);
  auto shared = shared_counts_.find(*room_id);
  if (shared != shared_counts_.end()) {
    if (--shared->second <= 0)
      shared_counts_.erase(shared);
    return;
  }
  exclusive_ids_.erase(*room_id);
}

size_t RoomManager::room_count() {
  GateReadScope scope(gate_);
  size_t count = exclusive_ids_.size();
  for (const auto& entry : shared_counts_)
    count += static_cast<size_t>(entry.second);
  return count;
}

int32_t RoomManager::shared_count(const std::string& room_id) {
  GateReadScope scope(gate_);
  auto it = shared_counts_.find(room_id);
  return it == shared_counts_.end() ? 0 : it->second;
}

bool RoomManager::held_exclusively(const std::string& room_id) {
  GateReadScope scope(gate_);
  return exclusive_ids_.count(room_id) != 0;
}

std::string RoomManager::room_key() {
  std::lock_guard<std::mutex> lock(key_mutex_);
  return room_key_;
}

void RoomManager::set_room_key(const std::string& key) {
  std::lock_guard<std::mutex> lock(key_mutex_);
  room_key_ = key;
}

template <typename F>
void RoomManager::BroadcastSettings(F&& call) {
  GateReadScope scope(settings_gate_);
  for (RoomSettingsObserver* observer : settings_observers_)
    call(observer);
}

void RoomManager::AddSettingsObserver(RoomSettingsObserver* observer) {
  if (!observer)
    return;
  GateWriteScope scope(settings_gate_);
  settings_observers_.insert(observer);
}

void RoomManager::RemoveSettingsObserver(RoomSettingsObserver* observer) {
  GateWriteScope scope(settings_gate_);
  settings_observers_.erase(observer);
}

RoomSettings RoomManager::GetRoomSettings() {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return settings_;
}

#define ROOM_MANAGER_STORE_IF_CHANGED(field, value)    \
  {                                                    \
    std::lock_guard<std::mutex> lock(settings_mutex_); \
    if (settings_.field == (value))                    \
      return;                                          \
    settings_.field = (value);                         \
  }

void RoomManager::SetPublishFallbackOption(int32_t option) {
  ROOM_MANAGER_STORE_IF_CHANGED(publish_fallback_option, option);
  BroadcastSettings(
      [&](RoomSettingsObserver* o) { o->SetPublishFallbackOption(option); });
}

void RoomManager::SetSubscribeFallbackOption(int32_t option) {
  ROOM_MANAGER_STORE_IF_CHANGED(subscribe_fallback_option, option);
  BroadcastSettings(
      [&](RoomSettingsObserver* o) { o->SetSubscribeFallbackOption(option); });
}

void RoomManager::SetBusinessId(const std::string& business_id) {
  ROOM_MANAGER_STORE_IF_CHANGED(business_id, business_id);
  BroadcastSettings(
      [&](RoomSettingsObserver* o) { o->SetBusinessId(business_id); });
}

void RoomManager::OnNetworkTypeChanged(int32_t type) {
  ROOM_MANAGER_STORE_IF_CHANGED(network_type, type);
  BroadcastSettings(
      [&](RoomSettingsObserver* o) { o->OnNetworkTypeChanged(type); });
}

void RoomManager::SetFgLabels(const std::string& labels) {
  ROOM_MANAGER_STORE_IF_CHANGED(fg_labels, labels);
  BroadcastSettings([&](RoomSettingsObserver* o) { o->SetFgLabels(labels); });
}

void RoomManager::SetSharedSourceUserId(const std::string& user_id) {
  ROOM_MANAGER_STORE_IF_CHANGED(shared_source_user_id, user_id);
  BroadcastSettings(
      [&](RoomSettingsObserver* o) { o->SetSharedSourceUserId(user_id); });
}

void RoomManager::SetSharedStreamId(const std::string& stream_id,
                                    bool is_screen) {
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    if (settings_.shared_stream_id == stream_id &&
        settings_.shared_stream_is_screen == is_screen)
      return;
    settings_.shared_stream_id = stream_id;
    settings_.shared_stream_is_screen = is_screen;
  }
  BroadcastSettings([&](RoomSettingsObserver* o) {
    o->SetSharedStreamId(stream_id, is_screen);
  });
}

void RoomManager::SetUserWorkerType(int32_t type) {
  ROOM_MANAGER_STORE_IF_CHANGED(user_worker_type, type);
  BroadcastSettings(
      [&](RoomSettingsObserver* o) { o->SetUserWorkerType(type); });
}

#undef ROOM_MANAGER_STORE_IF_CHANGED

void RoomManager::SetRemoteUserPriority(const std::string& room_id,
                                        const std::string& user_id,
                                        int32_t priority) {
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    settings_.remote_user_priorities[room_id] = {{user_id, priority}};
  }
  BroadcastSettings([&](RoomSettingsObserver* o) {
    o->SetRemoteUserPriority(room_id, user_id, priority);
  });
}

void RoomManager::SetRemoteAudioPlaybackVolume(const std::string& room_id,
                                               const std::string& user_id,
                                               int32_t volume) {
  BroadcastSettings([&](RoomSettingsObserver* o) {
    o->SetRemoteAudioPlaybackVolume(room_id, user_id, volume);
  });
}

void RoomManager::SetRemoteVideoConfig(const std::string& user_id,
                                       const RoomRemoteVideoConfig& config) {
  GateReadScope scope(settings_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    settings_.default_remote_video_user_id = user_id;
    settings_.default_remote_video_config = config;
  }
  for (RoomSettingsObserver* observer : settings_observers_)
    observer->SetRemoteVideoConfig(user_id, config);
}

void RoomManager::SetGameInfo(const std::string& room_id,
                              const std::string& business_type,
                              const std::string& game_message) {
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    settings_.game_info[room_id] = {business_type, game_message};
  }
  BroadcastSettings([&](RoomSettingsObserver* o) {
    o->SetGameInfo(room_id, business_type, game_message);
  });
}

template <typename F>
void RoomManager::BroadcastConnection(F&& call) {
  GateReadScope scope(connection_gate_);
  for (RoomConnectionObserver* observer : connection_observers_)
    call(observer);
}

void RoomManager::AddConnectionObserver(RoomConnectionObserver* observer) {
  if (!observer)
    return;
  GateWriteScope scope(connection_gate_);
  connection_observers_.insert(observer);
}

void RoomManager::RemoveConnectionObserver(RoomConnectionObserver* observer) {
  GateWriteScope scope(connection_gate_);
  connection_observers_.erase(observer);
}

void RoomManager::OnSignalingEventMessage(const BusMessage& message) {
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (queue && queue->IsCurrent()) {
    HandleSignalingEvent(message);
    return;
  }
  BusMessage copy = message;
  RoomTaskPoster(engine_, observer_.Share(),
                 SourceLocation(room_manager::kConfigSourceFile, __LINE__))
      .Post([this, copy] { HandleSignalingEvent(copy); });
}

void RoomManager::HandleSignalingEvent(const BusMessage& message) {
  auto kind = std::static_pointer_cast<int32_t>(
      BusMessage::GetParam(message, "sig_name"));
  if (!kind)
    return;
  auto text = [&](const char* name) {
    auto value = std::static_pointer_cast<std::string>(
        BusMessage::GetParam(message, name));
    return value ? *value : std::string();
  };
  // Signaling kinds 0 to 5 and the connection state each one gives.
  static const int32_t kStoredState[] = {1, 2, 3, 3, 0, 5};
  static const int32_t kBroadcastState[] = {1, 2, 3, 4, 0, 5};
  switch (*kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
      SetSignalingState(kStoredState[*kind]);
      std::string connection_id;
      if (*kind == 2 || *kind == 3) {
        connection_id = text("conn_id");
        ReportRtcIceWorkerInvoke(engine_, room_key(), connection_id);
        CleanUpSdpInfo(connection_id, *kind == 2 ? 3 : 4);
      }
      int32_t state = kBroadcastState[*kind];
      BroadcastConnection([&](RoomConnectionObserver* o) {
        o->OnConnectionStateChanged(state, connection_id);
      });
      return;
    }
    case 10:
      // The connection was declared lost; the engine goes on reconnecting.
      BroadcastConnection([](RoomConnectionObserver* o) {
        o->OnConnectionStateChanged(6, std::string());
      });
      return;
    case 8: {
      auto network = std::static_pointer_cast<int32_t>(
          BusMessage::GetParam(message, "network"));
      if (network)
        OnNetworkTypeChanged(*network);
      return;
    }
    case 9: {
      // Read by name: bus values carry no type, and another publisher's
      // second parameter of this kind need not be a bool.
      auto value = std::static_pointer_cast<bool>(
          BusMessage::GetParam(message, "interrupted"));
      if (!value)
        return;
      bool interrupted = *value;
      BroadcastConnection(
          [&](RoomConnectionObserver* o) { o->OnIceInterrupted(interrupted); });
      return;
    }
    default:
      return;
  }
}

void RoomManager::CleanUpSdpInfo(const std::string& connection_id,
                                 int32_t kind) {
  EngineLogMessage(kEngineLogInfo,
                   SourceLocation(room_manager::kConfigSourceFile, __LINE__),
                   "CleanUpSdpInfo", "Room")
      << "room config manager clean up sdp state : " << kind;
  std::shared_ptr<PCSessionMux> mux = GetPCSessionMux(engine_);
  if (mux)
    mux->SetConnectionId(connection_id);
  bool clear = kind == 4;
  if (kind == 3) {
    std::shared_ptr<SignalingManager> signaling = GetSignalingManager(engine_);
    clear = signaling && signaling->GetConnectionMode() == 1;
  }
  if (!clear)
    return;
  if (mux)
    mux->Reset();
  SetSdpOffer(-1, "");
  BroadcastConnection(
      [](RoomConnectionObserver* o) { o->SetSdpOfferStatus(-1, ""); });
}

void RoomManager::OnIceConnectionChange(int32_t state, int32_t detail) {
  BroadcastConnection([&](RoomConnectionObserver* o) {
    o->OnIceConnectionChange(state, detail);
  });
}

void RoomManager::OnSdpOfferCreateInAdvance(int32_t status,
                                            const std::string& sdp,
                                            const std::string& connection_id) {
  SetSdpOffer(status, sdp);
  BroadcastConnection([&](RoomConnectionObserver* o) {
    o->OnSdpOfferCreateInAdvance(status, sdp, connection_id);
  });
}

void RoomManager::OnOfferCreated(int32_t code,
                                 const std::string& sdp,
                                 const std::string& connection_id) {
  OnSdpOfferCreateInAdvance(code, sdp, connection_id);
}

RoomVolumeReport RoomVolumeReportOf(const RemoteAudioVolumeReport& report) {
  RoomVolumeReport out;
  auto convert = [](const std::vector<RemoteAudioVolumeEntry>& entries,
                    std::vector<RoomVolumeEntry>* list) {
    for (const RemoteAudioVolumeEntry& entry : entries) {
      // Entries of tracks the media engine does not know are empty.
      if (entry.stream_id.empty())
        continue;
      RoomVolumeEntry converted;
      converted.key = entry.stream_id;
      converted.volume = std::min(std::max(entry.raw_volume, 0), 32767);
      list->push_back(std::move(converted));
    }
  };
  convert(report.other_entries, &out.local);
  convert(report.entries, &out.remote);
  out.total = std::min(std::max(report.total_raw_volume, 0), 32767);
  return out;
}

void RoomManager::OnRemoteAudioVolume(const RemoteAudioVolumeReport& report) {
  const RoomVolumeReport rooms = RoomVolumeReportOf(report);
  BroadcastConnection(
      [&](RoomConnectionObserver* o) { o->OnAudioVolumeInfo(rooms); });
}

void RoomManager::OnIceStateChanged(int32_t state, bool timeout) {
  OnIceConnectionChange(state, timeout ? 1 : 0);
}

void RoomManager::ResetSignalingState() {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  settings_.signaling_state = 0;
}

void RoomManager::SetSignalingState(int32_t state) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  settings_.signaling_state = state;
}

void RoomManager::SetSdpOffer(int32_t status, const std::string& sdp) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  settings_.sdp_offer_status = status;
  settings_.sdp = sdp;
}

void RoomManager::OnGameInfoMessage(const BusMessage& message) {
  BusMessage copy = message;
  RoomTaskPoster(engine_, observer_.Share(),
                 SourceLocation(room_manager::kConfigSourceFile, __LINE__))
      .Post([this, copy] {
        std::string room_id;
        std::string business_type;
        std::string game_message;
        if (!room_manager::TextAt(copy, 0, &room_id) ||
            !room_manager::TextAt(copy, 1, &business_type) ||
            !room_manager::TextAt(copy, 2, &game_message))
          return;
        SetGameInfo(room_id, business_type, game_message);
      });
}

void CreateRoomManager(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotRoomManager))
    engine.SetComponent(kSlotRoomManager,
                        std::make_shared<RoomManager>(engine));
}

void StartRoomManager(const EngineContextRef& engine) {
  engine.GetComponent(kSlotRoomManager);
}

void StopRoomManager(const EngineContextRef& engine) {
  engine.GetComponent(kSlotRoomManager);
}

void DestroyRoomManager(const EngineContextRef& engine) {
  room_manager::RemoveSlot(engine, kSlotRoomManager);
}

std::weak_ptr<RoomManager> GetRoomManager(const EngineContextRef& engine) {
  return engine.GetComponentAs<RoomManager>(kSlotRoomManager);
}

void CreateStreamManagerComponent(const EngineContextRef& engine) {
  CreateStreamManager(engine);
}

void StartStreamManagerComponent(const EngineContextRef& engine) {
  StartStreamManager(engine);
}

void StopStreamManagerComponent(const EngineContextRef& engine) {
  StopStreamManager(engine);
}

void DestroyStreamManagerComponent(const EngineContextRef& engine) {
  DestroyStreamManager(engine);
}

void CreateMessagingManagerComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotMessagingManager))
    engine.SetComponent(kSlotMessagingManager,
                        std::make_shared<RtmManager>(engine));
}

void DestroyMessagingManagerComponent(const EngineContextRef& engine) {
  room_manager::RemoveSlot(engine, kSlotMessagingManager);
}

}  // namespace vexo
