// NBRVideoRenderGL draws decoded frames into a view through a GLFrameRenderer
// (the drawer), all GL work on a task queue of its own ("NBRVideoRenderGL"),
// so frames handed in from decoding threads never touch OpenGL on the
// caller's thread. At most two draw tasks wait: a renderer that falls
// behind refuses frames at RenderFrame (-1) instead of queueing them.
//
// It keeps frame rate, draw time, latency (from the frames' decode or input
// time) and stall figures at 500, 200 and 100 ms, read and reset by
// GetStats. Every Start and Stop renews the render task id, so work
// scheduled for an earlier start can tell it is stale.
//
// The Draw*, PrepareContext, CreateContext, ReleaseResources and
// UpdateShareContext hooks are what a platform renderer overrides
// (video_render_gl_apple.h); the base creates a 10 x 10 drawer on the
// configured view.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_GL_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_GL_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/media/nbr_metrics.h"
#include "modules/rtc_media/video_processing/gl_frame_renderer.h"
#include "modules/rtc_media/video_processing/video_render_interfaces.h"

namespace vexo {

// The drawing object of the renderers.
using GLVideoDrawer = GLFrameRenderer;

// Milliseconds of a steady clock.
using RenderClockMs = std::function<int64_t()>;

// The view an application's handle names; null, with an error line, for a
// handle that is not a live view.
std::shared_ptr<NSView> RenderViewOf(void* handle);

class NBRVideoRenderGL : public VideoRenderer {
 public:
  // `clock` defaults to the steady clock; tests give their own, which also
  // drives the stall counters.
  explicit NBRVideoRenderGL(RenderClockMs clock = nullptr);
  ~NBRVideoRenderGL() override;
  NBRVideoRenderGL(const NBRVideoRenderGL&) = delete;
  NBRVideoRenderGL& operator=(const NBRVideoRenderGL&) = delete;

  // VideoRenderer.
  int32_t RenderFrame(std::unique_ptr<nbr::NBRVideoFrame>& frame) override;
  int32_t Start(const VideoRenderConfig& config) override;
  int32_t Stop() override;
  int32_t GetConfig(VideoRenderConfig* out) override;
  void SetRenderMode(int32_t mode) override;
  int32_t GetRenderMode() override;
  void SetMirror(bool mirror) override;
  bool GetMirror() override;
  void GetStats(VideoRenderStats* out) override;
  void SetBackgroundColor(uint32_t colour) override;
  void GetViewSize(int32_t* width, int32_t* height) override;

  // The current render task id: 32 random lower-case hexadecimal digits.
  std::string RenderTaskId();
  // Whether `id` is the current task id, compared under the id mutex; the
  // check runs `then` under the same lock when it matches.
  bool IfCurrentTaskId(const std::string& id,
                       const std::function<void()>& then = nullptr);
  // The renderer's queue (null once a platform renderer dropped it).
  std::shared_ptr<TaskQueue> task_queue();
  // For tests: the drawer exists (read on the renderer's queue).
  bool HasDrawerForTesting();

 protected:
  virtual int32_t DrawCpuFrame(const nbr::NBRVideoFrame& frame);
  virtual int32_t DrawTextureFrame(const nbr::NBRVideoFrame& frame);
  virtual int32_t DrawConvertedFrame(const nbr::NBRVideoFrame& frame);
  virtual int32_t DrawPixelBufferFrame(const nbr::NBRVideoFrame& frame);
  virtual bool PrepareContext();
  virtual void CreateContext(const VideoRenderConfig& config);
  virtual void ReleaseResources();
  virtual bool UpdateShareContext(const nbr::NBRVideoFrame& frame);

  // Pushes mirror, render mode and background colour into the drawer and
  // records the colour as applied (renderer's queue).
  void ApplySettingsToDrawer();
  void RenewTaskId();
  // Replaces the drawer (renderer's queue); the pointer is also read off
  // the queue by StopDrawerWaits, so it changes under a lock.
  void ResetDrawer(std::unique_ptr<GLVideoDrawer> drawer = nullptr);
  // Ends the drawer's main-queue waits from any thread; whether a drawer
  // exists.
  bool StopDrawerWaits();
  // Invalidates the guard the queued tasks hold and destroys the queue; for
  // the destructors (the platform renderer calls it first).
  void ShutDownQueue();
  void set_task_queue(std::shared_ptr<TaskQueue> queue);
  // The main-queue stand-in the drawer waits on (null: the process's).
  virtual std::shared_ptr<TaskQueue> main_queue() { return nullptr; }

  std::mutex frame_mutex_;
  std::recursive_mutex api_mutex_;
  // The draw task writes the share context while the owner starts.
  std::mutex config_mutex_;
  VideoRenderConfig config_;
  std::mutex drawer_mutex_;
  std::unique_ptr<GLVideoDrawer> drawer_;
  std::atomic<int32_t> render_mode_{2};
  std::atomic<bool> mirror_{false};
  std::atomic<uint32_t> background_colour_{0};
  std::atomic<uint32_t> applied_colour_{0};
  std::atomic<bool> started_{false};
  std::atomic<bool> suspended_{false};
  std::atomic<int32_t> view_width_{0};
  std::atomic<int32_t> view_height_{0};

 private:
  void DrawTask(const nbr::NBRVideoFrame& frame);
  // Runs `task` on the queue and waits; false when there is no queue.
  bool RunOnQueueAndWait(std::function<void()> task);

  RenderClockMs clock_;
  // Queued tasks reach the renderer only through this guard.
  LifetimeGuard guard_;
  std::mutex queue_mutex_;
  std::shared_ptr<TaskQueue> task_queue_;
  // Fed on the queue, read and reset by GetStats.
  std::mutex stall_mutex_;
  std::unique_ptr<nbr::NbrStallCounter> stall_counters_[3];
  std::atomic<int64_t> window_start_ms_{0};
  std::atomic<int32_t> draw_ms_sum_{0};
  std::atomic<int32_t> latency_ms_sum_{0};
  std::atomic<int32_t> drawn_count_{0};
  std::recursive_mutex task_id_mutex_;
  std::string task_id_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_GL_H_
