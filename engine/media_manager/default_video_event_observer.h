// Turns the first captured frame and the size changes of a local video
// track into callback records for the application. The video manager makes
// one per local video track, over the engine context.
#ifndef ENGINE_MEDIA_MANAGER_DEFAULT_VIDEO_EVENT_OBSERVER_H_
#define ENGINE_MEDIA_MANAGER_DEFAULT_VIDEO_EVENT_OBSERVER_H_

#include <cstdint>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class DefaultVideoEventObserver {
 public:
  explicit DefaultVideoEventObserver(const EngineContextRef& engine)
      : engine_(engine) {}
  virtual ~DefaultVideoEventObserver() = default;

  // "OnFirstLocalVideoFrameCaptured" with the index and the size, rotation
  // 0. Called on the media engine's video threads.
  virtual void OnFirstLocalVideoFrameCaptured(int32_t stream_index,
                                              int32_t width,
                                              int32_t height);
  // "OnLocalVideoSizeChanged" with empty room and session ids.
  virtual void OnLocalVideoSizeChanged(int32_t stream_index,
                                       int32_t width,
                                       int32_t height,
                                       int32_t rotation);

 private:
  EngineContextRef engine_;
};

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_DEFAULT_VIDEO_EVENT_OBSERVER_H_
