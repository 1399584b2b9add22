// Delivers engine video frames to a video sink that the application
// registered, in the pixel format it asked for. The adapter owns the sink
// reference: replacing or destroying it calls the sink's release().
#ifndef ENGINE_VIDEO_MANAGER_RTC_AUDIO_MANAGER_VIDEO_SINK_ADAPTER_H_
#define ENGINE_VIDEO_MANAGER_RTC_AUDIO_MANAGER_VIDEO_SINK_ADAPTER_H_

#include <cstdint>
#include <memory>
#include <mutex>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {

class VideoSinkAdapter {
 public:
  // `pixel_format` 1 delivers I420 frames; any other value delivers frames
  // in their own format.
  explicit VideoSinkAdapter(int32_t pixel_format);
  virtual ~VideoSinkAdapter();
  VideoSinkAdapter(const VideoSinkAdapter&) = delete;
  VideoSinkAdapter& operator=(const VideoSinkAdapter&) = delete;

  // Takes over `frame`. False when there is no sink, when the sink is being
  // replaced or read at this moment (the frame is dropped rather than
  // waited for), or when the sink says so.
  virtual bool OnFrame(std::unique_ptr<nbr::NBRVideoFrame> frame);

  // Stores a different sink and releases the previous one.
  void SetSink(vexortc::IVideoSink* sink);
  vexortc::IVideoSink* GetSink();
  int32_t GetPixelFormat() const { return pixel_format_; }
  // The sink's render time; 0 without a sink.
  int GetRenderElapse();

 private:
  std::recursive_mutex mutex_;
  vexortc::IVideoSink* sink_ = nullptr;
  const int32_t pixel_format_;
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_MANAGER_RTC_AUDIO_MANAGER_VIDEO_SINK_ADAPTER_H_
