// The sink side of a video source: what a consumer of frames (a video track,
// the media engine's source proxy) attaches its sink to.
#ifndef MEDIA_ENGINE_VIDEO_VIDEO_SOURCE_INTERFACE_H_
#define MEDIA_ENGINE_VIDEO_VIDEO_SOURCE_INTERFACE_H_

#include "media_engine/video/video_broadcaster.h"

namespace vexo {

// The sink side of a video source.
class VideoSourceInterface {
 public:
  virtual ~VideoSourceInterface() = default;
  // The hardware device context of the frames (not counted), or null.
  virtual void* hw_device_context() { return nullptr; }
  virtual void AddOrUpdateSink(VideoSinkInterface* /*sink*/,
                               const VideoSinkWants& /*wants*/) {}
  virtual void RemoveSink(VideoSinkInterface* /*sink*/) {}
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_VIDEO_VIDEO_SOURCE_INTERFACE_H_
