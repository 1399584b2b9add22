// NBRVideoRenderGLApple is the renderer the render proxy makes: for the
// application's view of its configuration it creates a VexoEAGLView on the
// main queue, places it inside that view so that it follows its size, learns
// from it when it is attached, resized or gone, and creates the drawer on the
// attached view once it has a size. Every message from a view carries the
// render task id of the Start that made it; messages with another id are
// ignored, so a view left from an earlier Start cannot disturb the current
// one.
//
// VexoEAGLView is a headless view (ns_view.h) with the view's messages as
// methods; the window notifications of a desktop view are methods a host
// calls. Views reach their renderer only through a lifetime guard, so a view
// that outlives the renderer calls nothing.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_GL_APPLE_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_GL_APPLE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "modules/rtc_media/video_processing/gl_shader_drawer.h"
#include "modules/rtc_media/video_processing/ns_view.h"
#include "modules/rtc_media/video_processing/video_render_gl.h"

namespace vexo {

// What a VexoEAGLView tells its renderer (main thread).
class VexoEAGLViewDelegate {
 public:
  virtual ~VexoEAGLViewDelegate() = default;
  virtual void OnViewAttached(NSView* view, const std::string& uuid) = 0;
  // Backing pixels.
  virtual void OnViewSizeChanged(const std::string& uuid,
                                 double width,
                                 double height) = 0;
  virtual void OnViewDetached(NSView* view, const std::string& uuid) = 0;

  // The weak reference views keep: valid while the delegate lives.
  GuardedRef delegate_ref() const { return delegate_guard_.GetGuardedRef(); }

 protected:
  LifetimeGuard delegate_guard_;
};

class VexoEAGLView : public NSView {
 public:
  static std::shared_ptr<VexoEAGLView> initWithFrame(NSRect frame);
  ~VexoEAGLView() override;

  void setup();
  // Null forgets the delegate; otherwise keeps a weak reference to it and,
  // while it lives, reports this view attached.
  void setViewDelegate(VexoEAGLViewDelegate* delegate);
  void setTaskUUID(const std::string& uuid);
  std::string taskUUID() const;
  // Each reports the backing size of the frame to the delegate.
  void drawRect(NSRect dirty);
  void boundsDidChangeNotification();
  void didBecomeKeyWindow();
  void didResignKeyWindow();

  bool postsBoundsChangedNotifications() const;
  bool needsLayout() const;
  bool hasDelegate() const;

 private:
  explicit VexoEAGLView(NSRect frame);
  void ReportSize();

  mutable std::mutex mutex_;
  GuardedRef layer_delegate_;
  VexoEAGLViewDelegate* delegate_ = nullptr;
  std::string uuid_;
  bool posts_bounds_changed_ = false;
  bool needs_layout_ = false;
};

class NBRVideoRenderGLApple : public VexoEAGLViewDelegate,
                              public NBRVideoRenderGL {
 public:
  // `main_queue` stands in for the main dispatch queue (null: the
  // process's main operation queue).
  explicit NBRVideoRenderGLApple(
      RenderClockMs clock = nullptr,
      std::shared_ptr<TaskQueue> main_queue = nullptr);
  ~NBRVideoRenderGLApple() override;

  // VexoEAGLViewDelegate.
  void OnViewAttached(NSView* view, const std::string& uuid) override;
  void OnViewSizeChanged(const std::string& uuid,
                         double width,
                         double height) override;
  void OnViewDetached(NSView* view, const std::string& uuid) override;

  int32_t Start(const VideoRenderConfig& config) override;
  int32_t Stop() override;

  // For tests.
  std::shared_ptr<VexoEAGLView> eagl_view();
  std::shared_ptr<NSView> attached_view();
  bool suspended() const { return suspended_; }

 protected:
  int32_t DrawPixelBufferFrame(const nbr::NBRVideoFrame& frame) override;
  void CreateContext(const VideoRenderConfig& config) override;
  void ReleaseResources() override;
  bool PrepareContext() override;
  std::shared_ptr<TaskQueue> main_queue() override;

 private:
  void Detach();
  void ReleaseTextures();
  void AttachOnMain(const std::string& id);

  std::shared_ptr<TaskQueue> main_queue_;
  std::mutex view_mutex_;
  std::shared_ptr<VexoEAGLView> eagl_view_;
  std::shared_ptr<NSView> attached_view_;
  std::shared_ptr<NSView> parent_view_;
  // The plane textures of bi-planar pixel buffers, and the BGRA texture
  // (renderer's queue).
  std::unique_ptr<PlaneTextureUploader> surface_textures_;
  uint32_t surface_names_[2] = {0, 0};
  std::vector<uint32_t> bgra_textures_;
  // The texture cache exists once a drawer has a context.
  bool has_texture_cache_ = false;
  // Main-queue blocks reach the renderer only through this guard.
  LifetimeGuard apple_guard_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_GL_APPLE_H_
