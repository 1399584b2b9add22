// The engine's canvas registry as the room facade sees it: remote canvases
// of a room go into the video manager's RtcCanvasManager. Views are platform
// handles; this platform has no view helper that could refuse one, so every
// handle is accepted.
#ifndef ENGINE_ROOM_BRIDGE_ROOM_CANVAS_REGISTRY_ADAPTER_H_
#define ENGINE_ROOM_BRIDGE_ROOM_CANVAS_REGISTRY_ADAPTER_H_

#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/facade/room_canvas_registry.h"

namespace vexo {

class RtcCanvasManager;

class RoomCanvasRegistryAdapter : public CanvasManager {
 public:
  explicit RoomCanvasRegistryAdapter(std::shared_ptr<RtcCanvasManager> canvases)
      : canvases_(std::move(canvases)) {}

  void SetRemoteVideoCanvas(const RemoteCanvasEntry& entry) override;
  void RemoveAllRemoteVideo(const std::string& room_id) override;
  void RemoveAllRemoteScreen(const std::string& room_id) override;

 private:
  std::shared_ptr<RtcCanvasManager> canvases_;
};

// The registry of an engine: media manager, video manager, canvas registry;
// empty when any of them is gone.
std::shared_ptr<CanvasManager> FindRoomCanvasRegistry(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // ENGINE_ROOM_BRIDGE_ROOM_CANVAS_REGISTRY_ADAPTER_H_
