// The local preview renderer and the image watermark (video_watermark.h) as
// the capture chain uses them. The platform renderer is not made on this
// platform: its factory refuses (logged once), so a preview is never
// reported as working when nothing draws it.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_INTERFACES_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_INTERFACES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/not_available.h"
#include "media_engine/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/video_watermark.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {

class VideoRenderer {
 public:
  virtual ~VideoRenderer() = default;
  // Binds the renderer to `view` for frames of about that size.
  virtual int32_t Setup(int32_t width, int32_t height, void* view) = 0;
  virtual void Stop() = 0;
  virtual void* GetView() = 0;
  virtual int32_t RenderFrame(const nbr::NBRVideoFrame& frame) = 0;
  virtual void SetRenderMode(int32_t mode) = 0;
  virtual void SetMirror(bool mirror) = 0;
  virtual bool GetMirror() = 0;
  virtual void SetRenderOption(int32_t option) = 0;
  virtual void GetRenderedSize(int32_t* width, int32_t* height) = 0;
};

class VideoRendererFactory {
 public:
  virtual ~VideoRendererFactory() = default;
  virtual std::shared_ptr<VideoRenderer> CreateRenderer() = 0;
};

// The platform renderer's factory: no renderer on this platform.
class PlatformVideoRendererFactory : public VideoRendererFactory {
 public:
  std::shared_ptr<VideoRenderer> CreateRenderer() override {
    ReportNotAvailable("VideoRenderer", "CreateRenderer");
    return nullptr;
  }
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_INTERFACES_H_
