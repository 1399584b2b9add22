// The per-stream adapter for video the application pushes already encoded.
// The encoded push path is not built yet: pushes refuse (-1, logged once)
// and the adapter adds no figures.
#ifndef ENGINE_ENCODED_VIDEO_SOURCE_ADAPTER_H_
#define ENGINE_ENCODED_VIDEO_SOURCE_ADAPTER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class EncodedVideoSourceAdapter {
 public:
  EncodedVideoSourceAdapter(const EngineContextRef& engine,
                            int32_t stream_index)
      : engine_(engine), stream_index_(stream_index) {}

  void SetEncodedFrameObserver(void* observer) { observer_ = observer; }
  void SetSourceType(int32_t type) { source_type_ = type; }
  int32_t source_type() const { return source_type_.load(); }
  // Adds the simulcast figures (none while nothing is pushed).
  void AddFigures(std::vector<int32_t>* capture_fps,
                  std::vector<int32_t>* sent_fps) const {
    (void)capture_fps;
    (void)sent_fps;
  }
  int32_t PushEncodedFrame(std::shared_ptr<void> frame) {
    (void)frame;
    return NotAvailable<int32_t>("EncodedVideoSourceAdapter",
                                 "PushEncodedFrame");
  }
  int32_t stream_index() const { return stream_index_; }

 private:
  EngineContextRef engine_;
  int32_t stream_index_;
  void* observer_ = nullptr;
  std::atomic<int32_t> source_type_{0};
};

}  // namespace vexo

#endif  // ENGINE_ENCODED_VIDEO_SOURCE_ADAPTER_H_
