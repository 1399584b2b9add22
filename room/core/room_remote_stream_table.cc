#include "room/core/room_remote_stream_table.h"

#include <mutex>
#include <utility>

namespace vexo {
namespace room_remote_stream_table {

std::mutex& LookupMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

RoomRemoteStreamTableLookup& Lookup() {
  static RoomRemoteStreamTableLookup* const lookup =
      new RoomRemoteStreamTableLookup();
  return *lookup;
}

}  // namespace room_remote_stream_table

void SetRoomRemoteStreamTableLookup(RoomRemoteStreamTableLookup lookup) {
  std::lock_guard<std::mutex> lock(room_remote_stream_table::LookupMutex());
  room_remote_stream_table::Lookup() = std::move(lookup);
}

std::shared_ptr<RoomRemoteStreamTable> GetRoomRemoteStreamTable(
    const EngineContextRef& engine) {
  RoomRemoteStreamTableLookup lookup;
  {
    std::lock_guard<std::mutex> lock(room_remote_stream_table::LookupMutex());
    lookup = room_remote_stream_table::Lookup();
  }
  return lookup ? lookup(engine) : nullptr;
}

}  // namespace vexo
