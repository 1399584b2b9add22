// The engine's media control configuration as the room facade sees it: the
// screen video profile and the volume report switch of the engine's
// MediaControlConfiger (component 11).
#ifndef ENGINE_ROOM_BRIDGE_ROOM_MEDIA_CONTROL_ADAPTER_H_
#define ENGINE_ROOM_BRIDGE_ROOM_MEDIA_CONTROL_ADAPTER_H_

#include <memory>
#include <utility>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/facade/room_media_control.h"

namespace vexo {

class MediaControlConfiger;

class RoomMediaControlAdapter : public RoomMediaControl {
 public:
  explicit RoomMediaControlAdapter(
      std::shared_ptr<MediaControlConfiger> configer)
      : configer_(std::move(configer)) {}

  RoomScreenProfile GetScreenVideoProfile() override;
  void SetScreenVideoProfile(const RoomScreenProfile& profile) override;
  void SetVolumeReportEnabled(bool enabled) override;
  bool IsFeatureEnabled() override;

 private:
  std::shared_ptr<MediaControlConfiger> configer_;
};

// The configuration of an engine; empty when the engine has none.
std::shared_ptr<RoomMediaControl> FindRoomMediaControl(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // ENGINE_ROOM_BRIDGE_ROOM_MEDIA_CONTROL_ADAPTER_H_
