#include "modules/rtc_media/video_processing/rtc_ns_gl_video_view.h"

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/main_operation_queue.h"
#include "base/engine/source_location.h"
#include "modules/rtc_media/video_processing/effect_gl.h"

namespace vexo {

std::shared_ptr<TaskQueue> DisplayLinkQueue() {
  static std::shared_ptr<TaskQueue>* const queue = [] {
    auto* made = new std::shared_ptr<TaskQueue>(
        std::make_shared<TaskQueue>(-1, "VexoRtcDisplayLink"));
    (*made)->Start();
    return made;
  }();
  return *queue;
}

CVDisplayLinkReturn OnDisplayLinkOutput(CVDisplayLinkRef link, void* context) {
  (void)link;
  if (!context)
    return kCVDisplayLinkSuccess;
  const std::weak_ptr<RTCNSGLVideoView> weak =
      *static_cast<std::weak_ptr<RTCNSGLVideoView>*>(context);
  // The refresh waits until the frame is drawn.
  DisplayLinkQueue()->PostTaskAndWait(SourceLocation(__FILE__, __LINE__),
                                      [weak] {
                                        if (auto view = weak.lock())
                                          view->drawFrame();
                                      });
  return kCVDisplayLinkSuccess;
}

std::shared_ptr<NSOpenGLPixelFormat> RTCNSGLVideoView::DefaultPixelFormat() {
  const NSOpenGLPixelFormatAttribute attributes[] = {
      NSOpenGLPFADoubleBuffer,  NSOpenGLPFADepthSize,          24,
      NSOpenGLPFAOpenGLProfile, NSOpenGLProfileVersion3_2Core, 0};
  return NSOpenGLPixelFormat::initWithAttributes(attributes);
}

RTCNSGLVideoView::RTCNSGLVideoView(NSRect frame,
                                   std::shared_ptr<DAREvuroViewShading> shader,
                                   std::shared_ptr<TaskQueue> main_queue)
    : NSView(frame),
      main_queue_(main_queue ? std::move(main_queue) : MainOperationQueue()),
      shader_(std::move(shader)) {}

std::shared_ptr<RTCNSGLVideoView> RTCNSGLVideoView::initWithFrame(
    NSRect frame,
    std::shared_ptr<NSOpenGLPixelFormat> pixel_format,
    std::shared_ptr<TaskQueue> main_queue) {
  return initWithFrame(frame, std::move(pixel_format),
                       std::make_shared<RTCDefaultShader>(),
                       std::move(main_queue));
}

std::shared_ptr<RTCNSGLVideoView> RTCNSGLVideoView::initWithFrame(
    NSRect frame,
    std::shared_ptr<NSOpenGLPixelFormat> pixel_format,
    std::shared_ptr<DAREvuroViewShading> shader,
    std::shared_ptr<TaskQueue> main_queue) {
  if (!pixel_format || !shader)
    return nullptr;
  std::shared_ptr<RTCNSGLVideoView> view(
      new RTCNSGLVideoView(frame, std::move(shader), std::move(main_queue)));
  view->pixel_format_ = std::move(pixel_format);
  view->context_ =
      NSOpenGLContext::initWithFormat(view->pixel_format_, nullptr);
  if (!view->context_) {
    EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, __LINE__),
                     "RTCNSGLVideoView", "Media")
        << "no OpenGL context for the view";
    return nullptr;
  }
  // What the platform's view does once it is in a window: attach, prepare,
  // size the viewport.
  view->lockFocus();
  view->prepareOpenGL();
  view->reshape();
  NSOpenGLContext::clearCurrentContext();
  return view;
}

RTCNSGLVideoView::~RTCNSGLVideoView() {
  teardownDisplayLink();
  if (context_) {
    CGLLockContext(context_->cglContextObj());
    context_->makeCurrentContext();
    i420_texture_cache_.reset();
    shader_.reset();
    NSOpenGLContext::clearCurrentContext();
    CGLUnlockContext(context_->cglContextObj());
  }
}

void RTCNSGLVideoView::setDelegate(
    const std::shared_ptr<DAREvuroViewDelegate>& delegate) {
  std::lock_guard<std::mutex> lock(property_mutex_);
  delegate_ = delegate;
}

std::shared_ptr<DAREvuroViewDelegate> RTCNSGLVideoView::delegate() const {
  std::lock_guard<std::mutex> lock(property_mutex_);
  return delegate_.lock();
}

std::shared_ptr<DAREvuroFrame> RTCNSGLVideoView::videoFrame() const {
  std::lock_guard<std::mutex> lock(property_mutex_);
  return video_frame_;
}

std::shared_ptr<RTCI420TextureCache> RTCNSGLVideoView::i420TextureCache()
    const {
  std::lock_guard<std::mutex> lock(property_mutex_);
  return i420_texture_cache_;
}

void RTCNSGLVideoView::setI420TextureCache(
    std::shared_ptr<RTCI420TextureCache> cache) {
  std::shared_ptr<RTCI420TextureCache> old;
  {
    std::lock_guard<std::mutex> lock(property_mutex_);
    old = std::move(i420_texture_cache_);
    i420_texture_cache_ = std::move(cache);
  }
}

void RTCNSGLVideoView::renderFrame(
    const std::shared_ptr<DAREvuroFrame>& frame) {
  std::lock_guard<std::mutex> lock(property_mutex_);
  video_frame_ = frame;
}

void RTCNSGLVideoView::setSize(NSSize size) {
  std::weak_ptr<NSView> weak = weak_from_this();
  main_queue_->PostTask(SourceLocation(__FILE__, __LINE__), [weak, size] {
    std::shared_ptr<NSView> locked = weak.lock();
    if (!locked)
      return;
    auto* view = static_cast<RTCNSGLVideoView*>(locked.get());
    if (std::shared_ptr<DAREvuroViewDelegate> delegate = view->delegate())
      delegate->videoViewDidChangeVideoSize(view, size);
  });
}

void RTCNSGLVideoView::drawRect(NSRect dirty) {
  (void)dirty;
  drawFrame();
}

bool RTCNSGLVideoView::ensureGLContext() {
  if (!context_) {
    EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, __LINE__),
                     "ensureGLContext", "Media")
        << "context shouldn't be nil";
    return false;
  }
  if (NSOpenGLContext::currentContext() != context_.get())
    context_->makeCurrentContext();
  return true;
}

void RTCNSGLVideoView::reshape() {
  if (!ensureGLContext())
    return;
  CGLLockContext(context_->cglContextObj());
  context_->update();
  const NSRect rect = frame();
  glViewport(0, 0, static_cast<GLsizei>(rect.size.width),
             static_cast<GLsizei>(rect.size.height));
  CGLUnlockContext(context_->cglContextObj());
}

void RTCNSGLVideoView::lockFocus() {
  if (!context_)
    return;
  if (context_->view().get() != this)
    context_->setView(shared_from_this());
  context_->makeCurrentContext();
}

void RTCNSGLVideoView::prepareOpenGL() {
  if (!ensureGLContext())
    return;
  glDisable(GL_DITHER);
  setupDisplayLink();
}

void RTCNSGLVideoView::clearGLContext() {
  if (!ensureGLContext())
    return;
  CGLLockContext(context_->cglContextObj());
  setI420TextureCache(nullptr);
  CGLUnlockContext(context_->cglContextObj());
  NSOpenGLContext::clearCurrentContext();
}

void RTCNSGLVideoView::setupDisplayLink() {
  if (display_link_)
    return;
  // Buffer flushes wait for the display refresh.
  swap_interval_ = 1;
  CVDisplayLinkCreateWithActiveCGDisplays(&display_link_);
  link_context_ = new std::weak_ptr<RTCNSGLVideoView>(
      std::static_pointer_cast<RTCNSGLVideoView>(shared_from_this()));
  CVDisplayLinkSetOutputCallback(display_link_, &OnDisplayLinkOutput,
                                 link_context_);
  CVDisplayLinkSetCurrentCGDisplayFromOpenGLContext(
      display_link_, context_->cglContextObj(), pixel_format_.get());
  CVDisplayLinkStart(display_link_);
}

void RTCNSGLVideoView::teardownDisplayLink() {
  if (!display_link_)
    return;
  CVDisplayLinkRelease(display_link_);
  display_link_ = nullptr;
  delete link_context_;
  link_context_ = nullptr;
}

void RTCNSGLVideoView::drawFrame() {
  std::shared_ptr<DAREvuroFrame> frame = videoFrame();
  if (!context_)
    return;
  CGLLockContext(context_->cglContextObj());
  if (!frame || frame == last_drawn_frame_) {
    CGLUnlockContext(context_->cglContextObj());
    return;
  }
  ensureGLContext();
  glClear(GL_COLOR_BUFFER_BIT);
  std::shared_ptr<DAREvuroFrame> copy = frame->newI420VideoFrame();
  if (copy) {
    copy->setFlip(frame->flip());
    std::shared_ptr<RTCI420TextureCache> cache = i420TextureCache();
    if (!cache) {
      cache = RTCI420TextureCache::initWithContext(context_.get());
      setI420TextureCache(cache);
    }
    cache->uploadFrameToTextures(*copy);
    shader_->applyShadingForFrameWithWidth(
        copy->width(), copy->height(), copy->rotation(), copy->flip(),
        cache->yTexture(), cache->uTexture(), cache->vTexture());
    context_->flushBuffer();
  }
  last_drawn_frame_ = frame;
  // The next draw may come on another thread (the main one or the display
  // link's queue).
  NSOpenGLContext::clearCurrentContext();
  CGLUnlockContext(context_->cglContextObj());
}

}  // namespace vexo
