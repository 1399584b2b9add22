#include "room/facade/room_canvas_registry.h"

#include <mutex>
#include <utility>

namespace vexo {
namespace room_canvas_registry {

std::mutex& LookupMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

RoomCanvasRegistryLookup& Lookup() {
  static RoomCanvasRegistryLookup* const lookup =
      new RoomCanvasRegistryLookup();
  return *lookup;
}

}  // namespace room_canvas_registry

void SetRoomCanvasRegistryLookup(RoomCanvasRegistryLookup lookup) {
  std::lock_guard<std::mutex> lock(room_canvas_registry::LookupMutex());
  room_canvas_registry::Lookup() = std::move(lookup);
}

std::shared_ptr<CanvasManager> GetCanvasManager(
    const EngineContextRef& engine) {
  RoomCanvasRegistryLookup lookup;
  {
    std::lock_guard<std::mutex> lock(room_canvas_registry::LookupMutex());
    lookup = room_canvas_registry::Lookup();
  }
  return lookup ? lookup(engine) : nullptr;
}

}  // namespace vexo
