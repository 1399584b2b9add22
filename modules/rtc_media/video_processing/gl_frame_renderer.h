// GLFrameRenderer draws decoded or captured frames into an application view:
// it owns a GLViewContext (a legacy-profile NSOpenGLContext attached to the
// view), a GLShaderDrawer and a PlaneTextureUploader, turns each draw into a
// vertex matrix (scale mode), a texture matrix (mirror, rotation, vertical
// flip) and one drawer call over the whole view, then presents.
//
// Draws return 1 without drawing for an empty view, 0 when no context is
// current or the drawer fails, else the result of presenting (1).
//
// Draw calls come on the owner's render queue; Stop may come from any
// thread and ends pending main-queue waits. VideoDeviceContextHolder is the
// process-wide record of a shared render context (none is ever stored).
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_GL_FRAME_RENDERER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_GL_FRAME_RENDERER_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "base/engine/vexo_basic_task_queue.h"
#include "modules/rtc_media/video_processing/gl_shader_drawer.h"
#include "modules/rtc_media/video_processing/ns_opengl_context.h"
#include "modules/rtc_media/video_processing/ns_view.h"

namespace vexo {

struct GLViewContextRecord {
  bool initialised = false;
  int32_t state = 2;  // 3 once a context object exists
  std::shared_ptr<NSOpenGLContext> context;
  std::shared_ptr<NSView> view;
  std::shared_ptr<NSOpenGLPixelFormat> pixel_format;
};

class GLViewContext {
 public:
  // `main_queue` defaults to the process's main operation queue.
  explicit GLViewContext(std::shared_ptr<TaskQueue> main_queue = nullptr);
  ~GLViewContext();
  GLViewContext(const GLViewContext&) = delete;
  GLViewContext& operator=(const GLViewContext&) = delete;

  void SetView(std::shared_ptr<NSView> view);
  bool initGLContext();
  // Stops waits, clears the current context and drops the view; the context
  // object stays to be shared by the next initGLContext. True.
  bool releaseGLContext();
  void MakeCurrent();
  // Runs `block` on the main queue (inline when already there). A caller on
  // an engine task queue waits, polling, until it ran or Stop was called;
  // any other caller returns at once.
  void RunOnMainAndWait(std::function<void()> block);
  bool Present();
  void SetStop();

  const GLViewContextRecord& record() const { return *record_; }

 private:
  std::shared_ptr<TaskQueue> main_queue_;
  std::shared_ptr<GLViewContextRecord> record_;
  std::shared_ptr<NSOpenGLContext> context_;
  std::shared_ptr<NSOpenGLPixelFormat> pixel_format_;
  std::shared_ptr<std::atomic<int32_t>> stop_;
};

class GLFrameRenderer {
 public:
  // Takes over `view`; `extra` has no effect. init_result() tells whether
  // the view context was made.
  GLFrameRenderer(int32_t width,
                  int32_t height,
                  std::shared_ptr<NSView> view,
                  void* extra,
                  std::shared_ptr<TaskQueue> main_queue = nullptr);
  virtual ~GLFrameRenderer();
  GLFrameRenderer(const GLFrameRenderer&) = delete;
  GLFrameRenderer& operator=(const GLFrameRenderer&) = delete;

  bool init_result() const { return init_result_; }

  virtual int32_t DrawRGBTexture(uint32_t texture,
                                 const float tex_matrix[16],
                                 int32_t frame_width,
                                 int32_t frame_height,
                                 int32_t rotation);
  virtual int32_t DrawBGRTexture(uint32_t texture,
                                 const float tex_matrix[16],
                                 int32_t frame_width,
                                 int32_t frame_height,
                                 int32_t rotation);
  virtual int32_t DrawI420(const uint8_t* y,
                           int32_t y_stride,
                           const uint8_t* u,
                           int32_t u_stride,
                           const uint8_t* v,
                           int32_t v_stride,
                           int32_t width,
                           int32_t height,
                           int32_t rotation,
                           int32_t colour_variant);
  virtual int32_t DrawNV12(const uint8_t* y,
                           int32_t y_stride,
                           const uint8_t* uv,
                           int32_t uv_stride,
                           int32_t width,
                           int32_t height,
                           int32_t rotation,
                           int32_t colour_variant);
  // The texture matrix argument is not used: identity takes its place.
  virtual int32_t DrawNV12Textures(const uint32_t textures[2],
                                   const uint32_t targets[2],
                                   const float tex_matrix[16],
                                   int32_t width,
                                   int32_t height,
                                   int32_t rotation,
                                   int32_t colour_variant);
  // No external-image kind: 0 for a non-empty view, nothing presented.
  virtual int32_t DrawExternalTexture(uint32_t texture,
                                      const float tex_matrix[16],
                                      int32_t frame_width,
                                      int32_t frame_height,
                                      int32_t rotation);
  virtual int32_t DrawRectTexture(uint32_t texture,
                                  const float tex_matrix[16],
                                  int32_t frame_width,
                                  int32_t frame_height,
                                  int32_t rotation);
  virtual void SetViewSize(int32_t width, int32_t height);
  virtual void GetViewSize(int32_t* width, int32_t* height) const;
  // Sends `update` to the context on the main queue and waits as
  // RunOnMainAndWait does.
  virtual void UpdateView();
  virtual void SetMirror(bool mirror);
  // 0x00BBGGRR.
  virtual void SetBackgroundColor(uint32_t colour);
  virtual NSOpenGLContext* GetContext() const;
  virtual int32_t GetState() const;
  // 1 fill, 2 fit, others stretch.
  virtual void SetScaleMode(int32_t mode);
  virtual NSOpenGLPixelFormat* GetPixelFormat() const;
  virtual void Stop();
  virtual bool MakeCurrent();

  // The matrices of a draw, column-major; for tests.
  std::array<float, 16> VertexMatrix(int32_t frame_width,
                                     int32_t frame_height,
                                     int32_t rotation) const;
  std::array<float, 16> TextureMatrix(const float caller[16],
                                      int32_t rotation) const;

 private:
  bool ViewEmpty() const { return view_width_ == 0 || view_height_ == 0; }
  int32_t Finish(bool drawn);

  bool mirror_ = false;
  int32_t view_width_ = 0;
  int32_t view_height_ = 0;
  int32_t scale_mode_ = 2;
  std::unique_ptr<GLShaderDrawer> drawer_;
  std::unique_ptr<GLViewContext> context_;
  std::unique_ptr<PlaneTextureUploader> uploader_;
  std::shared_ptr<NSView> view_;
  std::mutex mutex_;
  bool init_result_ = false;
};

class VideoDeviceContextHolder {
 public:
  static VideoDeviceContextHolder* Instance();
  // Nothing stores a shared context: null.
  void* GetSharedContext();

 private:
  VideoDeviceContextHolder() = default;
  int64_t reserved_ = 0;
  void* shared_context_ = nullptr;
  void* second_ = nullptr;
  uint8_t flag_ = 0;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_GL_FRAME_RENDERER_H_
