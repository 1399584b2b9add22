#include "modules/rtc_media/video_processing/gl_frame_renderer.h"

#include <cmath>
#include <thread>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/main_operation_queue.h"
#include "modules/rtc_media/video_processing/effect_gl.h"

namespace vexo {
namespace {

using ViewMatrix4 = std::array<float, 16>;

constexpr ViewMatrix4 kViewIdentityMatrix = {1, 0, 0, 0, 0, 1, 0, 0,
                                             0, 0, 1, 0, 0, 0, 0, 1};

// Column-major a x b.
ViewMatrix4 MultiplyViewMatrix(const ViewMatrix4& a, const ViewMatrix4& b) {
  ViewMatrix4 out{};
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += a[k * 4 + row] * b[col * 4 + k];
      out[col * 4 + row] = sum;
    }
  }
  return out;
}

ViewMatrix4 ViewTranslation(float x, float y) {
  ViewMatrix4 m = kViewIdentityMatrix;
  m[12] = x;
  m[13] = y;
  return m;
}

void LogViewContext(int32_t severity, const char* function, const char* text) {
  EngineLogMessage(severity, SourceLocation(__FILE__, __LINE__), function,
                   "Media")
      << text;
}

}  // namespace

GLViewContext::GLViewContext(std::shared_ptr<TaskQueue> main_queue)
    : main_queue_(main_queue ? std::move(main_queue) : MainOperationQueue()),
      record_(std::make_shared<GLViewContextRecord>()),
      stop_(std::make_shared<std::atomic<int32_t>>(0)) {}

GLViewContext::~GLViewContext() {
  releaseGLContext();
  record_->context.reset();
  record_->pixel_format.reset();
  context_.reset();
  pixel_format_.reset();
}

void GLViewContext::SetView(std::shared_ptr<NSView> view) {
  record_->view = std::move(view);
}

bool GLViewContext::initGLContext() {
  if (record_->initialised) {
    LogViewContext(kEngineLogError, "initGLContext",
                   "u already have glContext, u need releaseGLContext before "
                   "initGLContext");
    return false;
  }
  stop_->store(0);
  const NSOpenGLPixelFormatAttribute attributes[] = {
      NSOpenGLPFADoubleBuffer,
      NSOpenGLPFADepthSize,
      24,
      NSOpenGLPFAAllowOfflineRenderers,
      NSOpenGLPFAOpenGLProfile,
      NSOpenGLProfileVersionLegacy,
      0};
  pixel_format_ = NSOpenGLPixelFormat::initWithAttributes(attributes);
  if (!pixel_format_)
    LogViewContext(kEngineLogError, "initGLContext", "No OpenGL pixel format");
  record_->pixel_format = pixel_format_;
  std::shared_ptr<NSOpenGLContext> previous = record_->context;
  context_ = NSOpenGLContext::initWithFormat(pixel_format_, previous.get());
  record_->context = context_;
  if (!context_)
    return false;
  record_->state = 3;
  if (record_->view) {
    std::shared_ptr<NSOpenGLContext> context = context_;
    std::shared_ptr<NSView> view = record_->view;
    RunOnMainAndWait([context, view] { context->setView(view); });
  }
  MakeCurrent();
  if (!NSOpenGLContext::currentContext())
    return false;
  record_->initialised = true;
  LogViewContext(kEngineLogInfo, "initGLContext", "initialize success!");
  return true;
}

bool GLViewContext::releaseGLContext() {
  SetStop();
  NSOpenGLContext::clearCurrentContext();
  record_->initialised = false;
  record_->view.reset();
  return true;
}

void GLViewContext::MakeCurrent() {
  if (context_ && NSOpenGLContext::currentContext() != context_.get())
    context_->makeCurrentContext();
  else if (context_)
    context_->update();  // picks up a drawable attached meanwhile
}

void GLViewContext::RunOnMainAndWait(std::function<void()> block) {
  if (main_queue_->IsCurrent()) {
    if (stop_->load() == 0)
      block();
    return;
  }
  auto state = std::make_shared<std::atomic<int32_t>>(0);
  std::shared_ptr<std::atomic<int32_t>> stop = stop_;
  main_queue_->PostTask(SourceLocation(__FILE__, __LINE__),
                        [state, stop, block = std::move(block)] {
                          state->store(1);
                          if (stop->load() == 0)
                            block();
                          state->store(2);
                        });
  // Only engine task queues wait; the poll ends early on Stop.
  if (TaskQueue::CurrentQueueId() == -1)
    return;
  while (state->load() != 2 && stop->load() == 0 && main_queue_->IsStarted()) {
    std::this_thread::yield();
  }
}

bool GLViewContext::Present() {
  if (context_)
    context_->flushBuffer();
  return true;
}

void GLViewContext::SetStop() {
  stop_->store(1);
}

GLFrameRenderer::GLFrameRenderer(int32_t width,
                                 int32_t height,
                                 std::shared_ptr<NSView> view,
                                 void* extra,
                                 std::shared_ptr<TaskQueue> main_queue)
    : view_width_(width),
      view_height_(height),
      drawer_(std::make_unique<GLShaderDrawer>()),
      context_(std::make_unique<GLViewContext>(std::move(main_queue))),
      uploader_(std::make_unique<PlaneTextureUploader>()),
      view_(std::move(view)) {
  (void)extra;
  context_->SetView(view_);
  init_result_ = context_->initGLContext();
}

GLFrameRenderer::~GLFrameRenderer() {
  std::lock_guard<std::mutex> lock(mutex_);
  // GL objects are deleted with the view context current.
  if (context_->record().context)
    context_->MakeCurrent();
  uploader_.reset();
  drawer_.reset();
  context_->releaseGLContext();
  context_.reset();
}

ViewMatrix4 GLFrameRenderer::VertexMatrix(int32_t frame_width,
                                          int32_t frame_height,
                                          int32_t rotation) const {
  ViewMatrix4 m = kViewIdentityMatrix;
  if (frame_width <= 0 || frame_height <= 0 || ViewEmpty())
    return m;
  const bool sideways = rotation % 180 != 0;
  const double a = sideways ? static_cast<double>(frame_height) / frame_width
                            : static_cast<double>(frame_width) / frame_height;
  const double v = static_cast<double>(view_width_) / view_height_;
  if (scale_mode_ == 1) {
    if (a > v)
      m[0] = static_cast<float>(a / v);
    else
      m[5] = static_cast<float>(v / a);
  } else if (scale_mode_ == 2) {
    if (a > v)
      m[5] = static_cast<float>(v / a);
    else
      m[0] = static_cast<float>(a / v);
  }
  return m;
}

ViewMatrix4 GLFrameRenderer::TextureMatrix(const float caller[16],
                                           int32_t rotation) const {
  ViewMatrix4 c = kViewIdentityMatrix;
  if (caller) {
    for (int i = 0; i < 16; ++i)
      c[i] = caller[i];
  }
  ViewMatrix4 flip = kViewIdentityMatrix;
  flip[5] = -1;
  flip[13] = 1;
  const double angle = rotation * 3.14159265358979323846 / 180.0;
  const float cosine =
      static_cast<float>(std::round(std::cos(angle) * 1e6) / 1e6);
  const float sine =
      static_cast<float>(std::round(std::sin(angle) * 1e6) / 1e6);
  ViewMatrix4 rotate = kViewIdentityMatrix;
  rotate[0] = cosine;
  rotate[1] = sine;
  rotate[4] = -sine;
  rotate[5] = cosine;
  ViewMatrix4 mirror = kViewIdentityMatrix;
  if (mirror_)
    mirror[0] = -1;
  ViewMatrix4 m = MultiplyViewMatrix(c, flip);
  m = MultiplyViewMatrix(m, ViewTranslation(0.5f, 0.5f));
  m = MultiplyViewMatrix(m, rotate);
  m = MultiplyViewMatrix(m, mirror);
  return MultiplyViewMatrix(m, ViewTranslation(-0.5f, -0.5f));
}

int32_t GLFrameRenderer::Finish(bool drawn) {
  if (!drawn)
    return 0;
  return context_->Present() ? 1 : 0;
}

int32_t GLFrameRenderer::DrawRGBTexture(uint32_t texture,
                                        const float tex_matrix[16],
                                        int32_t frame_width,
                                        int32_t frame_height,
                                        int32_t rotation) {
  if (ViewEmpty())
    return 1;
  if (!MakeCurrent())
    return 0;
  const ViewMatrix4 vertex = VertexMatrix(frame_width, frame_height, rotation);
  const ViewMatrix4 tex = TextureMatrix(tex_matrix, rotation);
  return Finish(drawer_->DrawTexture(texture, vertex.data(), tex.data(), 0, 0,
                                     view_width_, view_height_));
}

int32_t GLFrameRenderer::DrawBGRTexture(uint32_t texture,
                                        const float tex_matrix[16],
                                        int32_t frame_width,
                                        int32_t frame_height,
                                        int32_t rotation) {
  if (ViewEmpty())
    return 1;
  if (!MakeCurrent())
    return 0;
  const ViewMatrix4 vertex = VertexMatrix(frame_width, frame_height, rotation);
  const ViewMatrix4 tex = TextureMatrix(tex_matrix, rotation);
  return Finish(drawer_->DrawTextureSwapped(texture, vertex.data(), tex.data(),
                                            0, 0, view_width_, view_height_));
}

int32_t GLFrameRenderer::DrawI420(const uint8_t* y,
                                  int32_t y_stride,
                                  const uint8_t* u,
                                  int32_t u_stride,
                                  const uint8_t* v,
                                  int32_t v_stride,
                                  int32_t width,
                                  int32_t height,
                                  int32_t rotation,
                                  int32_t colour_variant) {
  if (ViewEmpty())
    return 1;
  if (!MakeCurrent())
    return 0;
  uint32_t textures[3] = {};
  if (!uploader_->UploadI420(y, y_stride, u, u_stride, v, v_stride, width,
                             height, textures)) {
    return 0;
  }
  const ViewMatrix4 vertex = VertexMatrix(width, height, rotation);
  const ViewMatrix4 tex = TextureMatrix(nullptr, rotation);
  return Finish(drawer_->DrawI420Textures(textures, vertex.data(), tex.data(),
                                          0, 0, view_width_, view_height_,
                                          colour_variant));
}

int32_t GLFrameRenderer::DrawNV12(const uint8_t* y,
                                  int32_t y_stride,
                                  const uint8_t* uv,
                                  int32_t uv_stride,
                                  int32_t width,
                                  int32_t height,
                                  int32_t rotation,
                                  int32_t colour_variant) {
  if (ViewEmpty())
    return 1;
  if (!MakeCurrent())
    return 0;
  uint32_t textures[2] = {};
  if (!uploader_->UploadNV12(y, y_stride, uv, uv_stride, width, height,
                             textures)) {
    return 0;
  }
  const uint32_t targets[2] = {GL_TEXTURE_2D, GL_TEXTURE_2D};
  const ViewMatrix4 vertex = VertexMatrix(width, height, rotation);
  const ViewMatrix4 tex = TextureMatrix(nullptr, rotation);
  return Finish(drawer_->DrawNV12Textures(textures, targets, vertex.data(),
                                          tex.data(), 0, 0, view_width_,
                                          view_height_, colour_variant));
}

int32_t GLFrameRenderer::DrawNV12Textures(const uint32_t textures[2],
                                          const uint32_t targets[2],
                                          const float tex_matrix[16],
                                          int32_t width,
                                          int32_t height,
                                          int32_t rotation,
                                          int32_t colour_variant) {
  (void)tex_matrix;
  if (ViewEmpty())
    return 1;
  if (!MakeCurrent())
    return 0;
  const ViewMatrix4 vertex = VertexMatrix(width, height, rotation);
  const ViewMatrix4 tex = TextureMatrix(nullptr, rotation);
  return Finish(drawer_->DrawNV12Textures(textures, targets, vertex.data(),
                                          tex.data(), 0, 0, view_width_,
                                          view_height_, colour_variant));
}

int32_t GLFrameRenderer::DrawExternalTexture(uint32_t texture,
                                             const float tex_matrix[16],
                                             int32_t frame_width,
                                             int32_t frame_height,
                                             int32_t rotation) {
  if (ViewEmpty())
    return 1;
  if (!MakeCurrent())
    return 0;
  const ViewMatrix4 vertex = VertexMatrix(frame_width, frame_height, rotation);
  const ViewMatrix4 tex = TextureMatrix(tex_matrix, rotation);
  return Finish(drawer_->DrawExternal(texture, vertex.data(), tex.data(), 0, 0,
                                      view_width_, view_height_));
}

int32_t GLFrameRenderer::DrawRectTexture(uint32_t texture,
                                         const float tex_matrix[16],
                                         int32_t frame_width,
                                         int32_t frame_height,
                                         int32_t rotation) {
  if (ViewEmpty())
    return 1;
  if (!MakeCurrent())
    return 0;
  const ViewMatrix4 vertex = VertexMatrix(frame_width, frame_height, rotation);
  const ViewMatrix4 tex = TextureMatrix(tex_matrix, rotation);
  return Finish(drawer_->DrawRectTexture(texture, vertex.data(), tex.data(), 0,
                                         0, view_width_, view_height_,
                                         frame_width, frame_height));
}

void GLFrameRenderer::SetViewSize(int32_t width, int32_t height) {
  view_width_ = width;
  view_height_ = height;
}

void GLFrameRenderer::GetViewSize(int32_t* width, int32_t* height) const {
  if (width)
    *width = view_width_;
  if (height)
    *height = view_height_;
}

void GLFrameRenderer::UpdateView() {
  std::shared_ptr<NSOpenGLContext> context = context_->record().context;
  if (!context)
    return;
  // The context's drawable is resized when it is next current on the render
  // thread; the main-queue update is what the platform asks for.
  context_->RunOnMainAndWait([context] { context->update(); });
}

void GLFrameRenderer::SetMirror(bool mirror) {
  mirror_ = mirror;
}

void GLFrameRenderer::SetBackgroundColor(uint32_t colour) {
  drawer_->SetClearColor(static_cast<float>(colour & 0xFF) / 255.0f,
                         static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                         static_cast<float>((colour >> 16) & 0xFF) / 255.0f);
}

NSOpenGLContext* GLFrameRenderer::GetContext() const {
  return context_->record().context.get();
}

int32_t GLFrameRenderer::GetState() const {
  return context_->record().state;
}

void GLFrameRenderer::SetScaleMode(int32_t mode) {
  scale_mode_ = mode;
}

NSOpenGLPixelFormat* GLFrameRenderer::GetPixelFormat() const {
  return context_->record().pixel_format.get();
}

void GLFrameRenderer::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  context_->SetStop();
}

bool GLFrameRenderer::MakeCurrent() {
  context_->MakeCurrent();
  return NSOpenGLContext::currentContext() != nullptr;
}

VideoDeviceContextHolder* VideoDeviceContextHolder::Instance() {
  static std::recursive_mutex* mutex = new std::recursive_mutex();
  static VideoDeviceContextHolder* holder = nullptr;
  std::lock_guard<std::recursive_mutex> lock(*mutex);
  if (!holder)
    holder = new VideoDeviceContextHolder();
  return holder;
}

void* VideoDeviceContextHolder::GetSharedContext() {
  return shared_context_;
}

}  // namespace vexo
