#include "engine/room_bridge/room_canvas_registry_adapter.h"

#include "engine/engine_service_components.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "engine/video_manager/rtc_canvas_manager.h"

namespace vexo {

void RoomCanvasRegistryAdapter::SetRemoteVideoCanvas(
    const RemoteCanvasEntry& entry) {
  CanvasRecord record;
  record.room_id = entry.room_id;
  record.user_id = entry.user_id;
  record.stream_id = entry.stream_id;
  record.is_screen = entry.is_screen;
  record.view = entry.view;
  record.render_mode = entry.render_mode;
  record.background_color = entry.background_color;
  canvases_->SetCanvas(record);
}

void RoomCanvasRegistryAdapter::RemoveAllRemoteVideo(
    const std::string& room_id) {
  canvases_->RemoveRoomCanvases(room_id);
}

void RoomCanvasRegistryAdapter::RemoveAllRemoteScreen(
    const std::string& room_id) {
  canvases_->RemoveRoomScreenCanvases(room_id);
}

std::shared_ptr<CanvasManager> FindRoomCanvasRegistry(
    const EngineContextRef& engine) {
  std::shared_ptr<RtcMediaManager> media = GetMediaManagerComponent(engine);
  if (!media)
    return nullptr;
  std::shared_ptr<DarEvuroManager> video = media->GetVideoManager().lock();
  if (!video)
    return nullptr;
  std::shared_ptr<RtcCanvasManager> canvases = video->GetCanvasManager().lock();
  if (!canvases)
    return nullptr;
  return std::make_shared<RoomCanvasRegistryAdapter>(canvases);
}

}  // namespace vexo
