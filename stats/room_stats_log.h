// Per-room statistics log of an engine (context slot 14).
#ifndef STATS_ROOM_STATS_LOG_H_
#define STATS_ROOM_STATS_LOG_H_

#include <map>
#include <memory>
#include <string>

#include "base/engine/reader_writer_gate.h"

namespace vexo {

class EngineContextRef;

class RoomStatsLog {
 public:
  void AddRoom(const std::string& room_id);
  // Stops every per-room record and clears the map.
  void StopAll();
  size_t room_count();

 private:
  ReaderWriterGate gate_;
  std::map<std::string, int> rooms_;
};

void CreateRoomStatsLogComponent(const EngineContextRef& engine);
void DestroyRoomStatsLogComponent(const EngineContextRef& engine);
std::shared_ptr<RoomStatsLog> GetRoomStatsLogComponent(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // STATS_ROOM_STATS_LOG_H_
