#include "stats/room_stats_log.h"

#include <utility>
#include <vector>

#include "base/engine/engine_utils.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

bool RoomStatsLog::HasRoom(const std::string& room_id,
                           const std::string& session_id) {
  GateReadScope scope(gate_);
  return rooms_.count(JoinWithUnderscore(room_id, session_id)) != 0;
}

std::weak_ptr<RoomJoinTrace> RoomStatsLog::AddRoom(
    const std::string& room_id,
    const std::string& session_id) {
  std::string key = JoinWithUnderscore(room_id, session_id);
  GateWriteScope scope(gate_);
  std::shared_ptr<RoomJoinTrace>& slot = rooms_[key];
  if (!slot)
    slot = std::make_shared<RoomJoinTrace>(engine_id_, key);
  return slot;
}

void RoomStatsLog::StartJoinTrace(const std::weak_ptr<RoomJoinTrace>& entry,
                                  int32_t) {
  if (std::shared_ptr<RoomJoinTrace> trace = entry.lock())
    trace->Start();
}

void RoomStatsLog::RemoveRoom(const std::string& room_id,
                              const std::string& session_id) {
  std::shared_ptr<RoomJoinTrace> dropped;
  GateWriteScope scope(gate_);
  auto it = rooms_.find(JoinWithUnderscore(room_id, session_id));
  if (it == rooms_.end())
    return;
  dropped = std::move(it->second);
  rooms_.erase(it);
}

std::weak_ptr<RoomJoinTrace> RoomStatsLog::FindJoinTrace(
    const std::string& room_id,
    const std::string& session_id) {
  GateReadScope scope(gate_);
  auto it = rooms_.find(JoinWithUnderscore(room_id, session_id));
  if (it == rooms_.end())
    return std::weak_ptr<RoomJoinTrace>();
  return it->second;
}

void RoomStatsLog::EndAll() {
  std::map<std::string, std::shared_ptr<RoomJoinTrace>> dropped;
  GateWriteScope scope(gate_);
  for (auto& entry : rooms_)
    entry.second->End();
  dropped.swap(rooms_);
}

size_t RoomStatsLog::room_count() {
  GateReadScope scope(gate_);
  return rooms_.size();
}

void CreateRoomStatsLogComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotRoomStatsLog)) {
    engine.SetComponent(kSlotRoomStatsLog,
                        std::make_shared<RoomStatsLog>(engine.engine_id()));
  }
}

void DestroyRoomStatsLogComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotRoomStatsLog))
    engine.RemoveComponent(kSlotRoomStatsLog);
}

std::shared_ptr<RoomStatsLog> GetRoomStatsLogComponent(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<RoomStatsLog>(kSlotRoomStatsLog);
}

}  // namespace vexo
