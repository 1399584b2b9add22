// RTCNSGLVideoView: a headless view (ns_view.h) owning an OpenGL 3.2 core
// context, that shows DAREvuroFrame objects. Producers hand it frames with
// renderFrame from any thread and report size changes with setSize. A
// display link (cv_display_link.h) paces the drawing: on every refresh its
// callback draws the latest frame, run synchronously on the process's
// "VexoRtcDisplayLink" queue, at most once per frame. Frames are converted
// to I420, uploaded through an RTCI420TextureCache and drawn with the
// view's shader (RTCDefaultShader unless given), always under the context's
// lock.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_RTC_NS_GL_VIDEO_VIEW_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_RTC_NS_GL_VIDEO_VIEW_H_

#include <memory>
#include <mutex>

#include "base/engine/vexo_basic_task_queue.h"
#include "media_engine/video/platform_frame_objects.h"
#include "modules/rtc_media/video_processing/cv_display_link.h"
#include "modules/rtc_media/video_processing/ns_opengl_context.h"
#include "modules/rtc_media/video_processing/ns_view.h"
#include "modules/rtc_media/video_processing/rtc_default_shader.h"
#include "modules/rtc_media/video_processing/rtc_i420_texture_cache.h"

namespace vexo {

class RTCNSGLVideoView;

class DAREvuroViewDelegate {
 public:
  virtual ~DAREvuroViewDelegate() = default;
  virtual void videoViewDidChangeVideoSize(RTCNSGLVideoView* view,
                                           NSSize size) = 0;
};

// The process's serial queue the display-link callbacks draw on.
std::shared_ptr<TaskQueue> DisplayLinkQueue();

// The display link's output callback; `context` is the view's weak
// reference. Draws nothing when the view is gone.
CVDisplayLinkReturn OnDisplayLinkOutput(CVDisplayLinkRef link, void* context);

class RTCNSGLVideoView : public NSView {
 public:
  // Null when no context can be made. `main_queue` stands in for the main
  // dispatch queue (null: the process's main operation queue).
  static std::shared_ptr<RTCNSGLVideoView> initWithFrame(
      NSRect frame,
      std::shared_ptr<NSOpenGLPixelFormat> pixel_format,
      std::shared_ptr<TaskQueue> main_queue = nullptr);
  static std::shared_ptr<RTCNSGLVideoView> initWithFrame(
      NSRect frame,
      std::shared_ptr<NSOpenGLPixelFormat> pixel_format,
      std::shared_ptr<DAREvuroViewShading> shader,
      std::shared_ptr<TaskQueue> main_queue = nullptr);
  // A 3.2 core pixel format.
  static std::shared_ptr<NSOpenGLPixelFormat> DefaultPixelFormat();
  ~RTCNSGLVideoView() override;

  void setDelegate(const std::shared_ptr<DAREvuroViewDelegate>& delegate);
  std::shared_ptr<DAREvuroViewDelegate> delegate() const;
  std::shared_ptr<DAREvuroFrame> videoFrame() const;
  std::shared_ptr<RTCI420TextureCache> i420TextureCache() const;
  void setI420TextureCache(std::shared_ptr<RTCI420TextureCache> cache);
  NSOpenGLContext* openGLContext() const { return context_.get(); }
  CVDisplayLinkRef displayLink() const { return display_link_; }

  void renderFrame(const std::shared_ptr<DAREvuroFrame>& frame);
  void setSize(NSSize size);
  void drawRect(NSRect dirty);
  void reshape();
  void lockFocus();
  void prepareOpenGL();
  void clearGLContext();
  void setupDisplayLink();
  void teardownDisplayLink();
  void drawFrame();

  // For tests: the swap interval asked of the context.
  int swapInterval() const { return swap_interval_; }

 private:
  RTCNSGLVideoView(NSRect frame,
                   std::shared_ptr<DAREvuroViewShading> shader,
                   std::shared_ptr<TaskQueue> main_queue);
  bool ensureGLContext();

  std::shared_ptr<TaskQueue> main_queue_;
  std::shared_ptr<NSOpenGLPixelFormat> pixel_format_;
  std::shared_ptr<NSOpenGLContext> context_;
  std::shared_ptr<DAREvuroViewShading> shader_;
  mutable std::mutex property_mutex_;
  std::weak_ptr<DAREvuroViewDelegate> delegate_;
  std::shared_ptr<DAREvuroFrame> video_frame_;
  std::shared_ptr<RTCI420TextureCache> i420_texture_cache_;
  // Drawing state, under the context's lock.
  std::shared_ptr<DAREvuroFrame> last_drawn_frame_;
  CVDisplayLinkRef display_link_ = nullptr;
  std::weak_ptr<RTCNSGLVideoView>* link_context_ = nullptr;
  int swap_interval_ = 0;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_RTC_NS_GL_VIDEO_VIEW_H_
