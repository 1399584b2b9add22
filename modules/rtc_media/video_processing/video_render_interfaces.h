// The renderer interface the preview path and the remote render proxy drive,
// its configuration and statistics records, and the factories that make
// renderers. The platform factory makes the OpenGL renderer over a headless
// view of ours (video_render_gl_apple.h); the image watermark of the capture
// chain is in video_watermark.h.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_INTERFACES_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_INTERFACES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/video_watermark.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {

// What a renderer is started with; copied by value.
struct VideoRenderConfig {
  int32_t width = 0;
  int32_t height = 0;
  // Read by the start task only.
  bool mirror = false;
  // The view drawn into (an NSView* of ns_view.h); null means no view.
  void* view = nullptr;
  // The GL context token of the last texture frame.
  void* share_context = nullptr;
  // Stored and returned, not interpreted by the renderers.
  int32_t extra = 0;
  // The NBRVideoFrame pixel format of the last frame.
  int32_t pixel_format = 0;
};

// A stall threshold's figures: total stall time (ms) and number of stalls.
struct VideoRenderStallStats {
  int32_t stall_ms = 0;
  int32_t stall_count = 0;
};

struct VideoRenderStats {
  // Frames per second over the window since the previous GetStats.
  int32_t frame_rate = 0;
  int32_t avg_draw_ms = 0;
  int32_t avg_latency_ms = 0;
  // At the thresholds 500, 200 and 100 ms.
  VideoRenderStallStats stalls[3];
};

class VideoRenderer {
 public:
  virtual ~VideoRenderer() = default;
  // 0 when the frame was taken (then `frame` is empty) or left with the
  // caller on purpose; -1 when the renderer is behind and the caller drops
  // it.
  virtual int32_t RenderFrame(std::unique_ptr<nbr::NBRVideoFrame>& frame) = 0;
  virtual int32_t Start(const VideoRenderConfig& config) = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t GetConfig(VideoRenderConfig* out) = 0;
  // 1 fill, 2 fit, others stretch.
  virtual void SetRenderMode(int32_t mode) = 0;
  virtual int32_t GetRenderMode() = 0;
  virtual void SetMirror(bool mirror) = 0;
  virtual bool GetMirror() = 0;
  virtual void GetStats(VideoRenderStats* out) = 0;
  // 0x00BBGGRR.
  virtual void SetBackgroundColor(uint32_t colour) = 0;
  virtual void GetViewSize(int32_t* width, int32_t* height) = 0;
};

// A renderer that draws nothing and only keeps its settings.
class NullVideoRenderer : public VideoRenderer {
 public:
  int32_t RenderFrame(std::unique_ptr<nbr::NBRVideoFrame>& frame) override {
    (void)frame;
    return 0;
  }
  int32_t Start(const VideoRenderConfig& config) override {
    (void)config;
    return 0;
  }
  int32_t Stop() override { return 0; }
  int32_t GetConfig(VideoRenderConfig* out) override {
    (void)out;
    return 0;
  }
  void SetRenderMode(int32_t mode) override { render_mode_ = mode; }
  int32_t GetRenderMode() override { return render_mode_; }
  void SetMirror(bool mirror) override { mirror_ = mirror; }
  bool GetMirror() override { return mirror_; }
  void GetStats(VideoRenderStats* out) override { (void)out; }
  void SetBackgroundColor(uint32_t colour) override { colour_ = colour; }
  void GetViewSize(int32_t* width, int32_t* height) override {
    (void)width;
    (void)height;
  }

 private:
  int32_t render_mode_ = 1;
  bool mirror_ = false;
  uint32_t colour_ = 0;
};

class VideoRendererFactory {
 public:
  virtual ~VideoRendererFactory() = default;
  virtual std::shared_ptr<VideoRenderer> CreateRenderer() = 0;
};

// The platform renderer's factory: an NBRVideoRenderGLApple each time
// (defined in video_render_gl_apple.cc).
class PlatformVideoRendererFactory : public VideoRendererFactory {
 public:
  std::shared_ptr<VideoRenderer> CreateRenderer() override;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_INTERFACES_H_
