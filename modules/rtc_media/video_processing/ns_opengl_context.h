// Off-screen OpenGL contexts in the shape of AppKit's NSOpenGLPixelFormat and
// NSOpenGLContext, made with EGL on the surfaceless platform
// (EGL_PLATFORM_SURFACELESS_MESA) and the desktop OpenGL API. Code written
// for the platform's contexts uses these under the same names.
//
// - A pixel format picks an EGL config from the attribute list (double
//   buffer, depth size, profile); the 3.2 core profile asks for a core
//   context of at least 3.2 (Mesa answers with its newest core version).
// - A context is made with a pixel format and optionally a context to share
//   with; it renders without a surface and is current on one thread at a
//   time. `currentContext` answers the calling thread's current context.
// - Each context carries a CGL-style lock (cgl_context.h).
// - A context attached to a headless view (ns_view.h) draws into a frame
//   buffer of the view's backing size, bound whenever the context is made
//   current; flushBuffer copies it into the view's presented image.
//
// The EGL display is opened once per process and stays open. A thread that
// made a context current leaves EGL when it ends (no context current, its
// EGL state released), so the contexts it used can be destroyed.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_NS_OPENGL_CONTEXT_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_NS_OPENGL_CONTEXT_H_

#include <cstdint>
#include <memory>
#include <mutex>

#include "modules/rtc_media/video_processing/cgl_context.h"

namespace vexo {

class NSView;

using NSOpenGLPixelFormatAttribute = uint32_t;

constexpr NSOpenGLPixelFormatAttribute NSOpenGLPFADoubleBuffer = 5;
constexpr NSOpenGLPixelFormatAttribute NSOpenGLPFADepthSize = 12;
constexpr NSOpenGLPixelFormatAttribute NSOpenGLPFAAllowOfflineRenderers = 96;
constexpr NSOpenGLPixelFormatAttribute NSOpenGLPFAOpenGLProfile = 99;
constexpr NSOpenGLPixelFormatAttribute NSOpenGLProfileVersionLegacy = 0x1000;
constexpr NSOpenGLPixelFormatAttribute NSOpenGLProfileVersion3_2Core = 0x3200;
constexpr NSOpenGLPixelFormatAttribute NSOpenGLProfileVersion4_1Core = 0x4100;

class NSOpenGLPixelFormat {
 public:
  // Null when the attributes are unknown or EGL offers no matching config.
  // The list ends with 0.
  static std::shared_ptr<NSOpenGLPixelFormat> initWithAttributes(
      const NSOpenGLPixelFormatAttribute* attributes);

  void* display() const { return display_; }
  void* config() const { return config_; }
  // The requested profile (NSOpenGLProfileVersion...).
  NSOpenGLPixelFormatAttribute profile() const { return profile_; }

 private:
  NSOpenGLPixelFormat() = default;
  void* display_ = nullptr;
  void* config_ = nullptr;
  NSOpenGLPixelFormatAttribute profile_ = NSOpenGLProfileVersionLegacy;
};

class NSOpenGLContext {
 public:
  // Null without a pixel format or when EGL refuses the context.
  static std::shared_ptr<NSOpenGLContext> initWithFormat(
      const std::shared_ptr<NSOpenGLPixelFormat>& format,
      const NSOpenGLContext* share_context);
  ~NSOpenGLContext();

  NSOpenGLContext(const NSOpenGLContext&) = delete;
  NSOpenGLContext& operator=(const NSOpenGLContext&) = delete;

  // Makes this context current on the calling thread (no surface).
  void makeCurrentContext();
  // Leaves the calling thread without a current context.
  static void clearCurrentContext();
  // The calling thread's current context, or null.
  static NSOpenGLContext* currentContext();

  CGLContextObj cglContextObj() { return &lock_; }
  void* egl_context() const { return context_; }

  // Attaches the drawable to `view` (null detaches; the view is not kept
  // alive by the context). The drawable is made or resized to the view's
  // backing size the next time the context is current, or at once when it
  // is current on the calling thread.
  void setView(const std::shared_ptr<NSView>& view);
  std::shared_ptr<NSView> view() const;
  // Follows a change of the attached view's size.
  void update();
  // Copies the drawable into the view's presented image, top row first.
  // Nothing without a live view or a drawable, or when the context is not
  // current on the calling thread.
  void flushBuffer();
  // The drawable's frame buffer (0 before one exists) and its size.
  uint32_t drawableFramebuffer() const { return drawable_framebuffer_; }
  int32_t drawableWidth() const { return drawable_width_; }
  int32_t drawableHeight() const { return drawable_height_; }

 private:
  NSOpenGLContext() = default;
  // With the context current: makes, resizes or drops the drawable as the
  // attached view asks, and binds it.
  void SyncDrawable();

  std::shared_ptr<NSOpenGLPixelFormat> format_;
  void* context_ = nullptr;
  CGLContextLock lock_;
  mutable std::mutex view_mutex_;
  std::weak_ptr<NSView> view_;
  bool has_view_ = false;
  // Touched only with the context current.
  uint32_t drawable_framebuffer_ = 0;
  uint32_t drawable_renderbuffer_ = 0;
  int32_t drawable_width_ = 0;
  int32_t drawable_height_ = 0;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_NS_OPENGL_CONTEXT_H_
