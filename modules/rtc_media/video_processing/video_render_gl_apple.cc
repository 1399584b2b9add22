#include "modules/rtc_media/video_processing/video_render_gl_apple.h"

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/main_operation_queue.h"
#include "base/engine/source_location.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"
#include "modules/rtc_media/video_processing/effect_gl.h"

namespace vexo {

namespace {

constexpr float kAppleIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0,
                                      0, 0, 1, 0, 0, 0, 0, 1};
constexpr nbr::OSType kFormat420v = 0x34323076;
constexpr nbr::OSType kFormatBGRA = 0x42475241;
constexpr nbr::OSType kFormatY420 = 0x79343230;
constexpr nbr::OSType kFormatF420 = 0x66343230;

}  // namespace

// ---------------------------------------------------------------------------
// VexoEAGLView

VexoEAGLView::VexoEAGLView(NSRect frame) : NSView(frame) {}

std::shared_ptr<VexoEAGLView> VexoEAGLView::initWithFrame(NSRect frame) {
  std::shared_ptr<VexoEAGLView> view(new VexoEAGLView(frame));
  view->setup();
  return view;
}

VexoEAGLView::~VexoEAGLView() {
  GuardedRef ref;
  VexoEAGLViewDelegate* delegate = nullptr;
  std::string uuid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ref = layer_delegate_;
    delegate = delegate_;
    uuid = uuid_;
    layer_delegate_ = GuardedRef();
    delegate_ = nullptr;
  }
  if (delegate) {
    GuardedRef::Access access = ref.Lock();
    if (access)
      delegate->OnViewDetached(this, uuid);
  }
  // A view in a superview is owned by it, so none is left to leave here.
}

void VexoEAGLView::setup() {
  std::lock_guard<std::mutex> lock(mutex_);
  posts_bounds_changed_ = true;
  needs_layout_ = true;
  addLayoutHook(
      [](NSView* view) { static_cast<VexoEAGLView*>(view)->ReportSize(); });
}

void VexoEAGLView::setViewDelegate(VexoEAGLViewDelegate* delegate) {
  GuardedRef ref;
  std::string uuid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!delegate) {
      layer_delegate_ = GuardedRef();
      delegate_ = nullptr;
      return;
    }
    layer_delegate_ = delegate->delegate_ref();
    delegate_ = delegate;
    ref = layer_delegate_;
    uuid = uuid_;
  }
  GuardedRef::Access access = ref.Lock();
  if (access)
    delegate->OnViewAttached(this, uuid);
}

void VexoEAGLView::setTaskUUID(const std::string& uuid) {
  std::lock_guard<std::mutex> lock(mutex_);
  uuid_ = uuid;
}

std::string VexoEAGLView::taskUUID() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uuid_;
}

void VexoEAGLView::ReportSize() {
  GuardedRef ref;
  VexoEAGLViewDelegate* delegate = nullptr;
  std::string uuid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ref = layer_delegate_;
    delegate = delegate_;
    uuid = uuid_;
  }
  if (!delegate)
    return;
  // The backing size of the frame (the scale is 1).
  const NSSize size = frame().size;
  GuardedRef::Access access = ref.Lock();
  if (access)
    delegate->OnViewSizeChanged(uuid, size.width, size.height);
}

void VexoEAGLView::drawRect(NSRect dirty) {
  (void)dirty;
  ReportSize();
}

void VexoEAGLView::boundsDidChangeNotification() {
  ReportSize();
}

void VexoEAGLView::didBecomeKeyWindow() {
  GuardedRef ref;
  VexoEAGLViewDelegate* delegate = nullptr;
  std::string uuid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ref = layer_delegate_;
    delegate = delegate_;
    uuid = uuid_;
  }
  if (!delegate)
    return;
  GuardedRef::Access access = ref.Lock();
  if (access)
    delegate->OnViewAttached(this, uuid);
}

void VexoEAGLView::didResignKeyWindow() {
  GuardedRef ref;
  VexoEAGLViewDelegate* delegate = nullptr;
  std::string uuid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ref = layer_delegate_;
    delegate = delegate_;
    uuid = uuid_;
  }
  if (!delegate)
    return;
  GuardedRef::Access access = ref.Lock();
  if (access)
    delegate->OnViewDetached(this, uuid);
}

bool VexoEAGLView::postsBoundsChangedNotifications() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return posts_bounds_changed_;
}

bool VexoEAGLView::needsLayout() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return needs_layout_;
}

bool VexoEAGLView::hasDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_ != nullptr;
}

// ---------------------------------------------------------------------------
// NBRVideoRenderGLApple

NBRVideoRenderGLApple::NBRVideoRenderGLApple(
    RenderClockMs clock,
    std::shared_ptr<TaskQueue> main_queue)
    : NBRVideoRenderGL(std::move(clock)),
      main_queue_(main_queue ? std::move(main_queue) : MainOperationQueue()) {}

NBRVideoRenderGLApple::~NBRVideoRenderGLApple() {
  // No view message may reach a renderer whose members are going away:
  // the delegate side closes first, waiting for a message in progress.
  delegate_guard_.Invalidate();
  std::shared_ptr<VexoEAGLView> view;
  {
    std::lock_guard<std::recursive_mutex> lock(api_mutex_);
    apple_guard_.Invalidate();
    ShutDownQueue();
    bgra_textures_.clear();
    has_texture_cache_ = false;
    std::lock_guard<std::mutex> view_lock(view_mutex_);
    view = std::move(eagl_view_);
    attached_view_.reset();
  }
  if (view) {
    view->setViewDelegate(nullptr);
    // The block keeps the view alive until it has left its superview.
    main_queue_->PostTask(SourceLocation(__FILE__, __LINE__),
                          [view] { view->removeFromSuperview(); });
  }
  ResetDrawer();
  surface_textures_.reset();
  std::lock_guard<std::mutex> view_lock(view_mutex_);
  parent_view_.reset();
}

std::shared_ptr<TaskQueue> NBRVideoRenderGLApple::main_queue() {
  return main_queue_;
}

std::shared_ptr<VexoEAGLView> NBRVideoRenderGLApple::eagl_view() {
  std::lock_guard<std::mutex> lock(view_mutex_);
  return eagl_view_;
}

std::shared_ptr<NSView> NBRVideoRenderGLApple::attached_view() {
  std::lock_guard<std::mutex> lock(view_mutex_);
  return attached_view_;
}

void NBRVideoRenderGLApple::OnViewAttached(NSView* view,
                                           const std::string& uuid) {
  if (!view)
    return;
  IfCurrentTaskId(uuid, [this, view] {
    std::lock_guard<std::mutex> lock(view_mutex_);
    attached_view_ = view->shared_from_this();
  });
}

void NBRVideoRenderGLApple::OnViewSizeChanged(const std::string& uuid,
                                              double width,
                                              double height) {
  IfCurrentTaskId(uuid, [this, width, height] {
    view_width_ = static_cast<int32_t>(width);
    view_height_ = static_cast<int32_t>(height);
  });
}

void NBRVideoRenderGLApple::OnViewDetached(NSView* view,
                                           const std::string& uuid) {
  (void)view;
  if (IfCurrentTaskId(uuid))
    Detach();
}

void NBRVideoRenderGLApple::Detach() {
  const bool was_suspended = suspended_.exchange(true);
  if (StopDrawerWaits()) {
    std::lock_guard<std::mutex> frame_lock(frame_mutex_);
    std::shared_ptr<VexoEAGLView> view;
    {
      std::lock_guard<std::mutex> lock(view_mutex_);
      view = eagl_view_;
      attached_view_.reset();
    }
    if (view)
      view->setViewDelegate(nullptr);
    if (std::shared_ptr<TaskQueue> queue = task_queue()) {
      queue->PostTaskAndWait(SourceLocation(__FILE__, __LINE__),
                             [this] { ResetDrawer(); });
    }
  }
  suspended_ = was_suspended;
}

int32_t NBRVideoRenderGLApple::Start(const VideoRenderConfig& config) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  if (!task_queue()) {
    auto queue = std::make_shared<TaskQueue>(-1, "NBRVideoRenderGL");
    queue->Start();
    set_task_queue(std::move(queue));
  }
  return NBRVideoRenderGL::Start(config);
}

int32_t NBRVideoRenderGLApple::Stop() {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  NBRVideoRenderGL::Stop();
  // On the main thread the queue goes at once, its pending tasks (the stop
  // task among them) not run; the next Start makes a new one and its
  // CreateContext releases what the stop task would have.
  if (main_queue_->IsCurrent())
    set_task_queue(nullptr);
  return 0;
}

void NBRVideoRenderGLApple::CreateContext(const VideoRenderConfig& config) {
  // A drawer left by a stop whose task never ran belongs to the old view.
  if (StopDrawerWaits()) {
    ReleaseResources();
    ResetDrawer();
  }
  {
    std::lock_guard<std::mutex> lock(view_mutex_);
    parent_view_ = RenderViewOf(config.view);
  }
  const std::string id = RenderTaskId();
  main_queue_->PostTask(SourceLocation(__FILE__, __LINE__),
                        apple_guard_.Wrap([this, id] { AttachOnMain(id); }));
}

void NBRVideoRenderGLApple::AttachOnMain(const std::string& id) {
  IfCurrentTaskId(id, [this, &id] {
    std::shared_ptr<VexoEAGLView> old;
    std::shared_ptr<NSView> parent;
    {
      std::lock_guard<std::mutex> lock(view_mutex_);
      old = eagl_view_;
      parent = parent_view_;
    }
    if (old) {
      old->setViewDelegate(nullptr);
      if (old->superview())
        old->removeFromSuperview();
    }
    std::shared_ptr<VexoEAGLView> view = VexoEAGLView::initWithFrame(
        parent ? parent->bounds() : NSMakeRect(0, 0, 0, 0));
    {
      std::lock_guard<std::mutex> lock(view_mutex_);
      eagl_view_ = view;
    }
    view->setTaskUUID(id);
    view->setViewDelegate(this);
    view->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    if (parent)
      parent->addSubview(view);
  });
}

bool NBRVideoRenderGLApple::PrepareContext() {
  int32_t drawer_width = 0;
  int32_t drawer_height = 0;
  if (drawer_)
    drawer_->GetViewSize(&drawer_width, &drawer_height);
  const int32_t width = view_width_;
  const int32_t height = view_height_;
  if (drawer_width == width && drawer_height == height)
    return true;
  std::shared_ptr<NSView> attached = attached_view();
  if (attached && !drawer_) {
    ResetDrawer(std::make_unique<GLVideoDrawer>(width, height, attached,
                                                nullptr, main_queue_));
    ApplySettingsToDrawer();
    if (drawer_->GetContext()) {
      drawer_->MakeCurrent();
      has_texture_cache_ = true;
    }
    return true;
  }
  if (!drawer_)
    return true;
  drawer_->SetViewSize(width, height);
  drawer_->UpdateView();
  return true;
}

void NBRVideoRenderGLApple::ReleaseTextures() {
  if (!bgra_textures_.empty()) {
    glDeleteTextures(static_cast<GLsizei>(bgra_textures_.size()),
                     bgra_textures_.data());
  }
  bgra_textures_.clear();
}

void NBRVideoRenderGLApple::ReleaseResources() {
  ReleaseTextures();
  std::lock_guard<std::mutex> lock(view_mutex_);
  attached_view_.reset();
}

int32_t NBRVideoRenderGLApple::DrawPixelBufferFrame(
    const nbr::NBRVideoFrame& frame) {
  if (!drawer_)
    return 0;
  drawer_->MakeCurrent();
  std::shared_ptr<nbr::NBRMemory> memory = frame.first_memory();
  const nbr::NBRCVPixelBufferMemory* block =
      memory ? memory->as_pixel_buffer_memory() : nullptr;
  nbr::CVPixelBufferRef buffer = block ? block->pixel_buffer() : nullptr;
  if (!buffer)
    return 0;
  const nbr::OSType format = nbr::CVPixelBufferGetPixelFormatType(buffer);
  const int32_t width =
      static_cast<int32_t>(nbr::CVPixelBufferGetWidth(buffer));
  const int32_t height =
      static_cast<int32_t>(nbr::CVPixelBufferGetHeight(buffer));
  const int32_t rotation = frame.rotation();
  const int32_t range = frame.video_range();
  if (format == kFormat420v) {
    if (!has_texture_cache_)
      return 0;
    if (!surface_textures_)
      surface_textures_ = std::make_unique<PlaneTextureUploader>();
    if (!BindIOSurfaceTextures(surface_textures_.get(), drawer_->GetContext(),
                               buffer, surface_names_)) {
      return 0;
    }
    const uint32_t targets[2] = {GL_TEXTURE_2D, GL_TEXTURE_2D};
    return drawer_->DrawNV12Textures(surface_names_, targets, kAppleIdentity,
                                     width, height, rotation, range);
  }
  if (format == kFormatBGRA) {
    if (!has_texture_cache_)
      return 0;
    // The texture cache's texture of the image: a 2D texture holding a copy
    // of the buffer's pixels (the platform shares the memory).
    ReleaseTextures();
    if (nbr::CVPixelBufferLockBaseAddress(buffer,
                                          nbr::kCVPixelBufferLock_ReadOnly) !=
        nbr::kCVReturnSuccess) {
      return 0;
    }
    const int32_t row =
        static_cast<int32_t>(nbr::CVPixelBufferGetBytesPerRow(buffer));
    GLuint texture = 0;
    glActiveTexture(GL_TEXTURE4);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, row / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nbr::CVPixelBufferGetBaseAddress(buffer));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    nbr::CVPixelBufferUnlockBaseAddress(buffer,
                                        nbr::kCVPixelBufferLock_ReadOnly);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glActiveTexture(GL_TEXTURE0);
    bgra_textures_.push_back(texture);
    return drawer_->DrawRGBTexture(texture, kAppleIdentity, width, height,
                                   rotation);
  }
  if (format == kFormatY420 || format == kFormatF420) {
    if (nbr::CVPixelBufferLockBaseAddress(buffer,
                                          nbr::kCVPixelBufferLock_ReadOnly) !=
        nbr::kCVReturnSuccess) {
      return 0;
    }
    const uint8_t* planes[3];
    int32_t strides[3];
    for (size_t i = 0; i < 3; ++i) {
      planes[i] = static_cast<const uint8_t*>(
          nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, i));
      strides[i] = static_cast<int32_t>(
          nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, i));
    }
    const int32_t result = drawer_->DrawI420(planes[0], strides[0], planes[1],
                                             strides[1], planes[2], strides[2],
                                             width, height, rotation, range);
    nbr::CVPixelBufferUnlockBaseAddress(buffer,
                                        nbr::kCVPixelBufferLock_ReadOnly);
    return result;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The platform factory.

std::shared_ptr<VideoRenderer> PlatformVideoRendererFactory::CreateRenderer() {
  return std::make_shared<NBRVideoRenderGLApple>();
}

}  // namespace vexo
