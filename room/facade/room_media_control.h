// The engine's media control configuration as the room facade reaches it:
// the screen video profile of screen publishing and the volume report
// switch. The configuration lives above the room layer; the engine installs
// a lookup that finds it for an engine context. Without a lookup, or when
// the engine has no configuration, the facade skips these steps.
#ifndef ROOM_FACADE_ROOM_MEDIA_CONTROL_H_
#define ROOM_FACADE_ROOM_MEDIA_CONTROL_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

// Width, height, frame rate and kbps of the screen stream.
struct RoomScreenProfile {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
  int32_t kbps = 0;
};

class RoomMediaControl {
 public:
  virtual ~RoomMediaControl() = default;
  virtual RoomScreenProfile GetScreenVideoProfile() = 0;
  // Stores the four values; whatever else the stored profile holds stays.
  virtual void SetScreenVideoProfile(const RoomScreenProfile& profile) = 0;
  // Whether the audio volume report runs.
  virtual void SetVolumeReportEnabled(bool enabled) = 0;
  // The configuration's feature predicate: whether the session mux's
  // offers ask to receive video.
  virtual bool IsFeatureEnabled() { return false; }
};

using RoomMediaControlLookup =
    std::function<std::shared_ptr<RoomMediaControl>(const EngineContextRef&)>;

// Installs the process's lookup (an empty one removes it).
void SetRoomMediaControlLookup(RoomMediaControlLookup lookup);
// The engine's media control configuration, or empty.
std::shared_ptr<RoomMediaControl> GetRoomMediaControl(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_FACADE_ROOM_MEDIA_CONTROL_H_
