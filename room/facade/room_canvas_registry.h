// The engine's registry of video canvases as the room facade reaches it.
// The registry lives with the media manager's video manager, above the room
// layer; the engine installs a lookup that finds it for an engine context
// (media manager, then video manager, then canvas registry, each held
// weakly). Without a lookup, or when any link of the chain is gone, there is
// no registry and the canvas calls of the facade only record themselves.
#ifndef ROOM_FACADE_ROOM_CANVAS_REGISTRY_H_
#define ROOM_FACADE_ROOM_CANVAS_REGISTRY_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

// One remote canvas: keyed by user id, room id, the stream text and the
// screen flag ("SCR" or "CAM").
struct RemoteCanvasEntry {
  std::string room_id;
  std::string user_id;
  std::string stream_id;
  bool is_screen = false;
  void* view = nullptr;
  int32_t render_mode = 0;
  uint32_t background_color = 0;
};

class CanvasManager {
 public:
  virtual ~CanvasManager() = default;
  // A view the platform does not accept is refused with the warning -6001
  // to the application; otherwise the entry is stored, or an existing entry
  // of the same key takes the new view, render mode and colour.
  virtual void SetRemoteVideoCanvas(const RemoteCanvasEntry& entry) = 0;
  // Drops every remote canvas of the room (main and screen).
  virtual void RemoveAllRemoteVideo(const std::string& room_id) = 0;
  // Drops the room's remote screen canvases.
  virtual void RemoveAllRemoteScreen(const std::string& room_id) = 0;
};

using RoomCanvasRegistryLookup =
    std::function<std::shared_ptr<CanvasManager>(const EngineContextRef&)>;

// Installs the process's lookup (an empty one removes it).
void SetRoomCanvasRegistryLookup(RoomCanvasRegistryLookup lookup);
// The engine's canvas registry, or empty.
std::shared_ptr<CanvasManager> GetCanvasManager(const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_FACADE_ROOM_CANVAS_REGISTRY_H_
