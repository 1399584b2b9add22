#include "room/core/room_join_engine_info.h"

#include <mutex>
#include <utility>

namespace vexo {
namespace room_join_engine_info {

std::mutex g_mutex;
RoomJoinEngineInfoReader g_reader;

}  // namespace room_join_engine_info

void SetRoomJoinEngineInfoReader(RoomJoinEngineInfoReader reader) {
  std::lock_guard<std::mutex> lock(room_join_engine_info::g_mutex);
  room_join_engine_info::g_reader = std::move(reader);
}

RoomJoinEngineInfo ReadRoomJoinEngineInfo(const EngineContextRef& engine) {
  RoomJoinEngineInfoReader reader;
  {
    std::lock_guard<std::mutex> lock(room_join_engine_info::g_mutex);
    reader = room_join_engine_info::g_reader;
  }
  return reader ? reader(engine) : RoomJoinEngineInfo();
}

}  // namespace vexo
