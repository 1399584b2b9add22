// Per-room statistics log of an engine (context slot 14): one entry per
// (room id, session id) of a join, each holding the join trace that reports
// the join's outcome once.
#ifndef STATS_ROOM_STATS_LOG_H_
#define STATS_ROOM_STATS_LOG_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/engine/reader_writer_gate.h"
#include "stats/room_join_trace.h"

namespace vexo {

class EngineContextRef;

class RoomStatsLog {
 public:
  explicit RoomStatsLog(int64_t engine_id = 0) : engine_id_(engine_id) {}

  // Whether an entry exists for the pair.
  bool HasRoom(const std::string& room_id, const std::string& session_id);
  // Creates the entry for the pair (keeps an existing one) and returns it.
  std::weak_ptr<RoomJoinTrace> AddRoom(const std::string& room_id,
                                       const std::string& session_id);
  // Starts the entry's join trace; nothing when the entry is gone.
  void StartJoinTrace(const std::weak_ptr<RoomJoinTrace>& entry,
                      int32_t unused);
  // Removes the entry of the pair; nothing when there is none.
  void RemoveRoom(const std::string& room_id, const std::string& session_id);
  // The join trace of the pair, empty when none.
  std::weak_ptr<RoomJoinTrace> FindJoinTrace(const std::string& room_id,
                                             const std::string& session_id);
  // Ends every entry: a started join that reported no outcome is logged as
  // not successful before the room was left; then the entries are dropped.
  void EndAll();
  size_t room_count();

 private:
  int64_t engine_id_;
  ReaderWriterGate gate_;
  std::map<std::string, std::shared_ptr<RoomJoinTrace>> rooms_;
};

void CreateRoomStatsLogComponent(const EngineContextRef& engine);
void DestroyRoomStatsLogComponent(const EngineContextRef& engine);
std::shared_ptr<RoomStatsLog> GetRoomStatsLogComponent(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // STATS_ROOM_STATS_LOG_H_
