#include "stats/room_stats_log.h"

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

void RoomStatsLog::AddRoom(const std::string& room_id) {
  GateWriteScope scope(gate_);
  rooms_[room_id] = 0;
}

void RoomStatsLog::StopAll() {
  GateWriteScope scope(gate_);
  rooms_.clear();
}

size_t RoomStatsLog::room_count() {
  GateReadScope scope(gate_);
  return rooms_.size();
}

void CreateRoomStatsLogComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotRoomStatsLog))
    engine.SetComponent(kSlotRoomStatsLog, std::make_shared<RoomStatsLog>());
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
