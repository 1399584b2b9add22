#include "room/room_manager.h"

#include "base/engine/message_bus.h"
#include "room/rtm_manager.h"
#include "room/vexo_rtc_room.h"
#include "stats/traces/fail_report_manager.h"

namespace vexo {
namespace {

constexpr int32_t kEngineCallbackType = 0x10002;
constexpr int32_t kOnCreateRoomStateChangedId = 160;
constexpr int32_t kRoomExistsError = -1013;

void RemoveSlot(const EngineContextRef& engine, int32_t slot) {
  if (engine.HasComponent(slot))
    engine.RemoveComponent(slot);
}

template <typename T>
std::shared_ptr<BusParam> ValueParam(const T& value, const std::string& text) {
  return std::make_shared<BusParam>(std::make_shared<T>(value),
                                    std::make_shared<std::string>(text));
}

}  // namespace

RoomManager::RoomManager(const EngineContextRef& engine)
    : engine_(engine),
      fail_report_manager_(std::make_shared<FailReportManager>()) {}

VexoRtcRoom* RoomManager::CreateRoom(const EngineContextRef& engine,
                                     const std::string& room_id,
                                     int kind,
                                     bool register_room) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (rooms_.count(room_id) == 0) {
      auto* room = new VexoRtcRoom(engine, room_id, kind);
      if (register_room)
        rooms_[room_id] = room;
      return room;
    }
  }
  BusMessage report(kEngineCallbackType, VEXO_FROM_HERE);
  report.AddParam("callback_name",
                  ValueParam<int32_t>(kOnCreateRoomStateChangedId,
                                      "OnCreateRoomStateChanged"));
  report.AddParam("room_id", ValueParam<std::string>(room_id, room_id));
  report.AddParam("err", ValueParam<int32_t>(kRoomExistsError,
                                             std::to_string(kRoomExistsError)));
  report.Post(engine);
  return nullptr;
}

void RoomManager::RemoveRoom(const std::string& room_id,
                             const VexoRtcRoom* room) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = rooms_.find(room_id);
  if (it != rooms_.end() && it->second == room)
    rooms_.erase(it);
}

size_t RoomManager::room_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rooms_.size();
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
  RemoveSlot(engine, kSlotRoomManager);
}

std::weak_ptr<RoomManager> GetRoomManager(const EngineContextRef& engine) {
  return engine.GetComponentAs<RoomManager>(kSlotRoomManager);
}

void CreateStreamManagerComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotStreamManager))
    engine.SetComponent(kSlotStreamManager, std::make_shared<StreamManager>());
}

void StartStreamManagerComponent(const EngineContextRef& engine) {
  if (auto manager = GetStreamManager(engine))
    manager->Start();
}

void StopStreamManagerComponent(const EngineContextRef& engine) {
  if (auto manager = GetStreamManager(engine))
    manager->Stop();
}

void DestroyStreamManagerComponent(const EngineContextRef& engine) {
  RemoveSlot(engine, kSlotStreamManager);
}

std::shared_ptr<StreamManager> GetStreamManager(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<StreamManager>(kSlotStreamManager);
}

void CreateSignalingManagerComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotSignalingManager) ||
      !engine.GetComponent(kSlotNetworkThread))
    return;
  engine.SetComponent(kSlotSignalingManager,
                      std::make_shared<SignalingManager>());
}

void StartSignalingManagerComponent(const EngineContextRef& engine) {
  if (auto manager =
          engine.GetComponentAs<SignalingManager>(kSlotSignalingManager))
    manager->Startup();
}

void StopSignalingManagerComponent(const EngineContextRef& engine) {
  if (auto manager =
          engine.GetComponentAs<SignalingManager>(kSlotSignalingManager))
    manager->Stop();
}

void DestroySignalingManagerComponent(const EngineContextRef& engine) {
  if (auto manager =
          engine.GetComponentAs<SignalingManager>(kSlotSignalingManager))
    manager->Shutdown();
  RemoveSlot(engine, kSlotSignalingManager);
}

void CreateMessagingManagerComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotMessagingManager))
    engine.SetComponent(kSlotMessagingManager,
                        std::make_shared<RtmManager>(engine));
}

void DestroyMessagingManagerComponent(const EngineContextRef& engine) {
  RemoveSlot(engine, kSlotMessagingManager);
}

void CreatePostProcessManagerComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotPostProcessManager))
    engine.SetComponent(kSlotPostProcessManager,
                        std::make_shared<PostProcessManager>());
}

void DestroyPostProcessManagerComponent(const EngineContextRef& engine) {
  RemoveSlot(engine, kSlotPostProcessManager);
}

}  // namespace vexo
