#include "room/room_manager.h"

#include "base/engine/message_bus.h"
#include "base/engine/weak_queue_ref.h"
#include "room/local_stream_owner.h"
#include "room/room_bus_params.h"
#include "room/rtm_manager.h"
#include "room/vexo_rtc_room.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/fail_report_manager.h"

namespace vexo {
namespace room_manager {

void RemoveSlot(const EngineContextRef& engine, int32_t slot) {
  if (engine.HasComponent(slot))
    engine.RemoveComponent(slot);
}

constexpr char kSubscriberName[] = "RoomManager";

}  // namespace room_manager

RoomManager::RoomManager(const EngineContextRef& engine)
    : engine_(engine),
      fail_report_manager_(std::make_shared<FailReportManager>()),
      local_stream_owner_(std::make_shared<LocalStreamOwner>()) {
  MessageBus::Subscribe(
      roomparam::kRoomReleasedType,
      [this](const BusMessage& message) { OnRoomReleased(message); },
      room_manager::kSubscriberName, engine_);
}

RoomManager::~RoomManager() {
  MessageBus::Unsubscribe(roomparam::kRoomReleasedType,
                          room_manager::kSubscriberName, engine_);
}

RTCRoomImpl* RoomManager::CreateRoom(const EngineContextRef& engine,
                                     const std::string& room_id,
                                     bool is_standalone,
                                     bool allow_shared) {
  bool refused_shared = false;
  {
    GateWriteScope scope(gate_);
    if (allow_shared) {
      if (exclusive_ids_.count(room_id))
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

void RoomManager::OnRoomReleased(const BusMessage& message) {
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

void CreateRoomManagerComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotRoomManager))
    engine.SetComponent(kSlotRoomManager,
                        std::make_shared<RoomManager>(engine));
}

void StartRoomManagerComponent(const EngineContextRef& engine) {
  engine.GetComponent(kSlotRoomManager);
}

void StopRoomManagerComponent(const EngineContextRef& engine) {
  engine.GetComponent(kSlotRoomManager);
}

void DestroyRoomManagerComponent(const EngineContextRef& engine) {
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
