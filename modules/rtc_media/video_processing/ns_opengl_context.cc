#include "modules/rtc_media/video_processing/ns_opengl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/ns_view.h"

namespace vexo {
namespace {

thread_local NSOpenGLContext* g_current_context = nullptr;
// The EGL context of g_current_context, compared without touching the
// object (it may have been destroyed on another thread).
thread_local EGLContext g_current_egl_context = EGL_NO_CONTEXT;

// Leaves EGL on the calling thread: no context current, and EGL's state of
// the thread freed. A context that stays current on a thread that has ended
// can never be destroyed, and its objects (programs, shaders, textures)
// would be lost with it.
void ReleaseThreadFromEgl() {
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE,
                   EGL_NO_CONTEXT);
  }
  g_current_context = nullptr;
  g_current_egl_context = EGL_NO_CONTEXT;
  eglReleaseThread();
}

// Made on a thread when it first makes a context current; its destructor
// runs when the thread ends (the renderers' queue threads among them).
struct ThreadEglRelease {
  bool used = false;
  ~ThreadEglRelease() {
    if (used)
      ReleaseThreadFromEgl();
  }
};
thread_local ThreadEglRelease g_thread_egl_release;

// The surfaceless display, opened once and kept for the life of the
// process. Terminating it when the last context went made Mesa unload its
// driver, and the driver state it keeps in its own globals was lost with
// each unload (LeakSanitizer counted every cycle); the display's state is
// reachable from EGL as long as it stays initialised. Null when EGL offers
// no display.
EGLDisplay SurfacelessDisplay() {
  static EGLDisplay display = [] {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display)
      return EGL_NO_DISPLAY;
    EGLDisplay opened = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA,
                                             EGL_DEFAULT_DISPLAY, nullptr);
    if (opened == EGL_NO_DISPLAY)
      return EGL_NO_DISPLAY;
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(opened, &major, &minor)) {
      EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, __LINE__),
                       "SurfacelessDisplay", "Media")
          << "eglInitialize failed: 0x" << std::hex << eglGetError();
      return EGL_NO_DISPLAY;
    }
    return opened;
  }();
  return display;
}

}  // namespace

std::shared_ptr<NSOpenGLPixelFormat> NSOpenGLPixelFormat::initWithAttributes(
    const NSOpenGLPixelFormatAttribute* attributes) {
  if (!attributes)
    return nullptr;
  EGLint depth = 0;
  NSOpenGLPixelFormatAttribute profile = NSOpenGLProfileVersionLegacy;
  for (const NSOpenGLPixelFormatAttribute* a = attributes; *a != 0; ++a) {
    switch (*a) {
      case NSOpenGLPFADoubleBuffer:
      case NSOpenGLPFAAllowOfflineRenderers:
        break;  // off-screen rendering has no front buffer to swap
      case NSOpenGLPFADepthSize:
        depth = static_cast<EGLint>(*++a);
        if (*a == 0)
          return nullptr;
        break;
      case NSOpenGLPFAOpenGLProfile:
        profile = *++a;
        if (profile != NSOpenGLProfileVersionLegacy &&
            profile != NSOpenGLProfileVersion3_2Core &&
            profile != NSOpenGLProfileVersion4_1Core) {
          return nullptr;
        }
        break;
      default:
        return nullptr;
    }
  }
  EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY)
    return nullptr;
  const EGLint config_attributes[] = {EGL_RED_SIZE,
                                      8,
                                      EGL_GREEN_SIZE,
                                      8,
                                      EGL_BLUE_SIZE,
                                      8,
                                      EGL_ALPHA_SIZE,
                                      8,
                                      EGL_DEPTH_SIZE,
                                      depth,
                                      EGL_SURFACE_TYPE,
                                      EGL_PBUFFER_BIT,
                                      EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_BIT,
                                      EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, config_attributes, &config, 1, &count) ||
      count < 1) {
    return nullptr;
  }
  std::shared_ptr<NSOpenGLPixelFormat> format(new NSOpenGLPixelFormat());
  format->display_ = display;
  format->config_ = config;
  format->profile_ = profile;
  return format;
}

std::shared_ptr<NSOpenGLContext> NSOpenGLContext::initWithFormat(
    const std::shared_ptr<NSOpenGLPixelFormat>& format,
    const NSOpenGLContext* share_context) {
  if (!format)
    return nullptr;
  if (!eglBindAPI(EGL_OPENGL_API))
    return nullptr;
  EGLint attributes[8] = {EGL_NONE};
  if (format->profile() != NSOpenGLProfileVersionLegacy) {
    const EGLint major =
        format->profile() == NSOpenGLProfileVersion4_1Core ? 4 : 3;
    const EGLint minor =
        format->profile() == NSOpenGLProfileVersion4_1Core ? 1 : 2;
    const EGLint core[] = {EGL_CONTEXT_MAJOR_VERSION,
                           major,
                           EGL_CONTEXT_MINOR_VERSION,
                           minor,
                           EGL_CONTEXT_OPENGL_PROFILE_MASK,
                           EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                           EGL_NONE};
    for (size_t i = 0; i < sizeof(core) / sizeof(core[0]); ++i)
      attributes[i] = core[i];
  }
  EGLContext share = share_context ? share_context->context_ : EGL_NO_CONTEXT;
  EGLContext context =
      eglCreateContext(format->display(), format->config(), share, attributes);
  if (context == EGL_NO_CONTEXT) {
    EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, __LINE__),
                     "initWithFormat", "Media")
        << "eglCreateContext failed: 0x" << std::hex << eglGetError();
    return nullptr;
  }
  std::shared_ptr<NSOpenGLContext> made(new NSOpenGLContext());
  made->format_ = format;
  made->context_ = context;
  return made;
}

NSOpenGLContext::~NSOpenGLContext() {
  if (g_current_context == this) {
    if (drawable_framebuffer_ != 0) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &drawable_framebuffer_);
      glDeleteRenderbuffers(1, &drawable_renderbuffer_);
    }
    clearCurrentContext();
  }
  if (context_)
    eglDestroyContext(format_->display(), context_);
}

void NSOpenGLContext::makeCurrentContext() {
  eglBindAPI(EGL_OPENGL_API);
  if (eglMakeCurrent(format_->display(), EGL_NO_SURFACE, EGL_NO_SURFACE,
                     context_)) {
    g_thread_egl_release.used = true;
    g_current_context = this;
    g_current_egl_context = context_;
    SyncDrawable();
  } else {
    EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, __LINE__),
                     "makeCurrentContext", "Media")
        << "eglMakeCurrent failed: 0x" << std::hex << eglGetError();
  }
}

void NSOpenGLContext::clearCurrentContext() {
  if (!g_current_context)
    return;
  if (eglGetCurrentContext() == g_current_egl_context) {
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE,
                   EGL_NO_CONTEXT);
  }
  g_current_context = nullptr;
  g_current_egl_context = EGL_NO_CONTEXT;
}

NSOpenGLContext* NSOpenGLContext::currentContext() {
  if (g_current_context && eglGetCurrentContext() != g_current_egl_context) {
    g_current_context = nullptr;
    g_current_egl_context = EGL_NO_CONTEXT;
  }
  return g_current_context;
}

void NSOpenGLContext::setView(const std::shared_ptr<NSView>& view) {
  {
    std::lock_guard<std::mutex> lock(view_mutex_);
    view_ = view;
    has_view_ = true;
  }
  if (currentContext() == this)
    SyncDrawable();
}

std::shared_ptr<NSView> NSOpenGLContext::view() const {
  std::lock_guard<std::mutex> lock(view_mutex_);
  return view_.lock();
}

void NSOpenGLContext::update() {
  if (currentContext() == this)
    SyncDrawable();
}

void NSOpenGLContext::SyncDrawable() {
  std::shared_ptr<NSView> view;
  {
    std::lock_guard<std::mutex> lock(view_mutex_);
    if (!has_view_)
      return;  // never attached: the caller's own frame buffers stay
    view = view_.lock();
  }
  int32_t width = 0;
  int32_t height = 0;
  if (view) {
    const NSSize size = view->backingSize();
    width = static_cast<int32_t>(size.width);
    height = static_cast<int32_t>(size.height);
  }
  if (width > 0 && height > 0) {
    if (drawable_framebuffer_ == 0) {
      glGenFramebuffers(1, &drawable_framebuffer_);
      glGenRenderbuffers(1, &drawable_renderbuffer_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, drawable_framebuffer_);
    if (width != drawable_width_ || height != drawable_height_) {
      glBindRenderbuffer(GL_RENDERBUFFER, drawable_renderbuffer_);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
      glBindRenderbuffer(GL_RENDERBUFFER, 0);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                GL_RENDERBUFFER, drawable_renderbuffer_);
      drawable_width_ = width;
      drawable_height_ = height;
    }
    return;
  }
  // No live view or an empty one: no drawable.
  if (drawable_framebuffer_ != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &drawable_framebuffer_);
    glDeleteRenderbuffers(1, &drawable_renderbuffer_);
    drawable_framebuffer_ = 0;
    drawable_renderbuffer_ = 0;
  }
  drawable_width_ = 0;
  drawable_height_ = 0;
}

void NSOpenGLContext::flushBuffer() {
  if (currentContext() != this || drawable_framebuffer_ == 0)
    return;
  std::shared_ptr<NSView> target = view();
  if (!target)
    return;
  const int32_t width = drawable_width_;
  const int32_t height = drawable_height_;
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> bottom_up(row * static_cast<size_t>(height));
  GLint read_binding = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_binding);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, drawable_framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
               bottom_up.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_binding));
  // GL's first row is the bottom one; the presented image starts at the top.
  std::vector<uint8_t> top_down(bottom_up.size());
  for (int32_t r = 0; r < height; ++r) {
    std::copy(
        bottom_up.begin() + static_cast<std::ptrdiff_t>(r * row),
        bottom_up.begin() + static_cast<std::ptrdiff_t>((r + 1) * row),
        top_down.begin() + static_cast<std::ptrdiff_t>((height - 1 - r) * row));
  }
  target->Present(std::move(top_down), width, height);
}

}  // namespace vexo
