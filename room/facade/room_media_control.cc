#include "room/facade/room_media_control.h"

#include <mutex>
#include <utility>

namespace vexo {
namespace room_media_control {

std::mutex& LookupMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

RoomMediaControlLookup& Lookup() {
  static RoomMediaControlLookup* const lookup = new RoomMediaControlLookup();
  return *lookup;
}

}  // namespace room_media_control

void SetRoomMediaControlLookup(RoomMediaControlLookup lookup) {
  std::lock_guard<std::mutex> lock(room_media_control::LookupMutex());
  room_media_control::Lookup() = std::move(lookup);
}

std::shared_ptr<RoomMediaControl> GetRoomMediaControl(
    const EngineContextRef& engine) {
  RoomMediaControlLookup lookup;
  {
    std::lock_guard<std::mutex> lock(room_media_control::LookupMutex());
    lookup = room_media_control::Lookup();
  }
  return lookup ? lookup(engine) : nullptr;
}

}  // namespace vexo
