#include "engine/room_bridge/room_media_control_adapter.h"

#include <utility>

#include "engine/engine_service_components.h"

namespace vexo {

RoomScreenProfile RoomMediaControlAdapter::GetScreenVideoProfile() {
  VideoEncodeProfile stored = configer_->GetScreenVideoProfile();
  RoomScreenProfile profile;
  profile.width = stored.width;
  profile.height = stored.height;
  profile.frame_rate = stored.fps;
  profile.kbps = stored.max_send_kbps;
  return profile;
}

void RoomMediaControlAdapter::SetScreenVideoProfile(
    const RoomScreenProfile& profile) {
  VideoEncodeProfile stored = configer_->GetScreenVideoProfile();
  stored.width = profile.width;
  stored.height = profile.height;
  stored.fps = profile.frame_rate;
  stored.max_send_kbps = profile.kbps;
  configer_->SetScreenVideoProfile(stored);
}

void RoomMediaControlAdapter::SetVolumeReportEnabled(bool enabled) {
  configer_->SetVolumeReportEnabled(enabled);
}

bool RoomMediaControlAdapter::IsFeatureEnabled() {
  return configer_->IsFeatureEnabled();
}

std::shared_ptr<RoomMediaControl> FindRoomMediaControl(
    const EngineContextRef& engine) {
  std::shared_ptr<MediaControlConfiger> configer =
      GetMediaControlConfigerComponent(engine);
  if (!configer)
    return nullptr;
  return std::make_shared<RoomMediaControlAdapter>(std::move(configer));
}

}  // namespace vexo
