#include "modules/rtc_media/video_processing/video_render_gl.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "base/rtc/helpers.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"
#include "modules/rtc_media/video_processing/ns_view.h"

namespace vexo {

namespace {

constexpr int32_t kStallThresholdsMs[3] = {500, 200, 100};
constexpr int32_t kTargetExternal = 0x8D65;
constexpr int32_t kTarget2D = 0x0DE1;

// A stall counter on the renderer's clock.
class ClockedStallCounter : public nbr::NbrStallCounter {
 public:
  ClockedStallCounter(int32_t threshold_ms, RenderClockMs clock)
      : nbr::NbrStallCounter(threshold_ms), clock_(std::move(clock)) {}
  int64_t NowMs() override { return clock_(); }

 private:
  RenderClockMs clock_;
};

std::string NewRenderTaskId() {
  char text[33];
  std::snprintf(text, sizeof(text), "%016" PRIx64 "%016" PRIx64,
                rtc::CreateRandomId64(), rtc::CreateRandomId64());
  return std::string(text, 32);
}

}  // namespace

std::shared_ptr<NSView> RenderViewOf(void* handle) {
  std::shared_ptr<NSView> view = NSView::FromHandle(handle);
  if (handle && !view) {
    EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, __LINE__),
                     "RenderViewOf", "Media")
        << "view handle " << handle << " is not a view; nothing is drawn";
  }
  return view;
}

NBRVideoRenderGL::NBRVideoRenderGL(RenderClockMs clock)
    : clock_(clock ? std::move(clock) : RenderClockMs(&nbr::NbrSteadyNowMs)) {
  for (int i = 0; i < 3; ++i) {
    stall_counters_[i] =
        std::make_unique<ClockedStallCounter>(kStallThresholdsMs[i], clock_);
  }
  task_queue_ = std::make_shared<TaskQueue>(-1, "NBRVideoRenderGL");
  task_queue_->Start();
  window_start_ms_ = clock_();
  task_id_ = NewRenderTaskId();
}

NBRVideoRenderGL::~NBRVideoRenderGL() {
  ShutDownQueue();
  ResetDrawer();
}

void NBRVideoRenderGL::ShutDownQueue() {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  guard_.Invalidate();
  std::shared_ptr<TaskQueue> queue;
  {
    std::lock_guard<std::mutex> queue_lock(queue_mutex_);
    queue = std::move(task_queue_);
  }
  if (queue)
    queue->Stop(true);
}

std::shared_ptr<TaskQueue> NBRVideoRenderGL::task_queue() {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return task_queue_;
}

void NBRVideoRenderGL::set_task_queue(std::shared_ptr<TaskQueue> queue) {
  std::shared_ptr<TaskQueue> old;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    old = std::move(task_queue_);
    task_queue_ = std::move(queue);
  }
  if (old)
    old->Stop(true);
}

bool NBRVideoRenderGL::RunOnQueueAndWait(std::function<void()> task) {
  std::shared_ptr<TaskQueue> queue = task_queue();
  if (!queue)
    return false;
  return queue->PostTaskAndWait(SourceLocation(__FILE__, __LINE__),
                                guard_.Wrap(std::move(task)));
}

std::string NBRVideoRenderGL::RenderTaskId() {
  std::lock_guard<std::recursive_mutex> lock(task_id_mutex_);
  return task_id_;
}

bool NBRVideoRenderGL::IfCurrentTaskId(const std::string& id,
                                       const std::function<void()>& then) {
  std::lock_guard<std::recursive_mutex> lock(task_id_mutex_);
  if (id != task_id_)
    return false;
  if (then)
    then();
  return true;
}

void NBRVideoRenderGL::ResetDrawer(std::unique_ptr<GLVideoDrawer> drawer) {
  std::unique_ptr<GLVideoDrawer> old;
  {
    std::lock_guard<std::mutex> lock(drawer_mutex_);
    old = std::move(drawer_);
    drawer_ = std::move(drawer);
  }
}

bool NBRVideoRenderGL::StopDrawerWaits() {
  std::lock_guard<std::mutex> lock(drawer_mutex_);
  if (!drawer_)
    return false;
  drawer_->Stop();
  return true;
}

void NBRVideoRenderGL::RenewTaskId() {
  std::lock_guard<std::recursive_mutex> lock(task_id_mutex_);
  task_id_ = NewRenderTaskId();
}

bool NBRVideoRenderGL::HasDrawerForTesting() {
  bool has = false;
  RunOnQueueAndWait([this, &has] { has = drawer_ != nullptr; });
  return has;
}

int32_t NBRVideoRenderGL::RenderFrame(
    std::unique_ptr<nbr::NBRVideoFrame>& frame) {
  std::unique_lock<std::mutex> lock(frame_mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !frame)
    return 0;
  std::shared_ptr<TaskQueue> queue = task_queue();
  if (!started_ || suspended_ || !queue)
    return 0;
  if (queue->PendingCount() > 1)
    return -1;
  std::shared_ptr<nbr::NBRVideoFrame> shared(std::move(frame));
  queue->PostTask(SourceLocation(__FILE__, __LINE__),
                  guard_.Wrap([this, shared] { DrawTask(*shared); }));
  return 0;
}

void NBRVideoRenderGL::DrawTask(const nbr::NBRVideoFrame& frame) {
  if (!started_ || suspended_)
    return;
  const int64_t now = clock_();
  uint64_t base_ns = 0;
  bool has_base = frame.find_side_data(nbr::vDEC, &base_ns) ||
                  frame.find_side_data(nbr::vxin, &base_ns);
  const int64_t latency =
      has_base ? now - static_cast<int64_t>(base_ns / 1000000) : 0;
  const int64_t start = now;
  bool prepared = false;
  switch (frame.memory_type()) {
    case nbr::kMemoryTypeCpu:
      UpdateShareContext(frame);
      prepared = PrepareContext();
      if (prepared)
        DrawCpuFrame(frame);
      break;
    case nbr::kMemoryTypePixelBuffer:
      prepared = PrepareContext();
      if (prepared) {
        std::unique_ptr<nbr::NBRVideoFrame> converted = frame.ToI420(nullptr);
        if (converted)
          DrawCpuFrame(*converted);
      }
      break;
    case nbr::kMemoryTypeHandle:
      UpdateShareContext(frame);
      prepared = PrepareContext();
      if (prepared)
        DrawTextureFrame(frame);
      break;
    case 4:
      prepared = PrepareContext();
      if (prepared)
        DrawConvertedFrame(frame);
      break;
    default:
      return;
  }
  if (!prepared)
    return;
  drawn_count_.fetch_add(1);
  draw_ms_sum_.fetch_add(static_cast<int32_t>(clock_() - start));
  latency_ms_sum_.fetch_add(static_cast<int32_t>(latency));
  std::lock_guard<std::mutex> lock(stall_mutex_);
  for (auto& counter : stall_counters_)
    counter->OnFrame();
}

int32_t NBRVideoRenderGL::DrawCpuFrame(const nbr::NBRVideoFrame& frame) {
  if (!drawer_)
    return 0;
  if (frame.pixel_format() == nbr::kPixelFormatNV12) {
    return drawer_->DrawNV12(frame.plane_data(0), frame.stride(0),
                             frame.plane_data(1), frame.stride(1),
                             frame.width(), frame.height(), frame.rotation(),
                             frame.video_range());
  }
  if (frame.pixel_format() == nbr::kPixelFormatI420) {
    return drawer_->DrawI420(
        frame.plane_data(0), frame.stride(0), frame.plane_data(1),
        frame.stride(1), frame.plane_data(2), frame.stride(2), frame.width(),
        frame.height(), frame.rotation(), frame.video_range());
  }
  return 0;
}

int32_t NBRVideoRenderGL::DrawTextureFrame(const nbr::NBRVideoFrame& frame) {
  if (!drawer_ || frame.memory_type() != nbr::kMemoryTypeHandle)
    return 0;
  std::shared_ptr<nbr::NBRMemory> memory = frame.first_memory();
  nbr::NBRTextureInfo info;
  if (!memory || !memory->texture_info(&info))
    return 0;
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0,
                                      0, 0, 1, 0, 0, 0, 0, 1};
  const float* matrix = info.matrix ? info.matrix : kIdentity;
  if (info.target == kTargetExternal) {
    return drawer_->DrawExternalTexture(info.name, matrix, frame.width(),
                                        frame.height(), frame.rotation());
  }
  if (info.target == kTarget2D) {
    return drawer_->DrawRGBTexture(info.name, matrix, frame.width(),
                                   frame.height(), frame.rotation());
  }
  return 0;
}

int32_t NBRVideoRenderGL::DrawConvertedFrame(const nbr::NBRVideoFrame& frame) {
  if (!drawer_)
    return 0;
  std::unique_ptr<nbr::NBRVideoFrame> converted = frame.ToI420(nullptr);
  if (!converted)
    return 0;
  return drawer_->DrawI420(converted->plane_data(0), converted->stride(0),
                           converted->plane_data(1), converted->stride(1),
                           converted->plane_data(2), converted->stride(2),
                           converted->width(), converted->height(),
                           converted->rotation(), converted->video_range());
}

int32_t NBRVideoRenderGL::DrawPixelBufferFrame(
    const nbr::NBRVideoFrame& frame) {
  (void)frame;
  return 0;
}

bool NBRVideoRenderGL::PrepareContext() {
  return true;
}

void NBRVideoRenderGL::CreateContext(const VideoRenderConfig& config) {
  ResetDrawer();
  ResetDrawer(std::make_unique<GLVideoDrawer>(
      10, 10, RenderViewOf(config.view), config.share_context, main_queue()));
}

void NBRVideoRenderGL::ReleaseResources() {}

bool NBRVideoRenderGL::UpdateShareContext(const nbr::NBRVideoFrame& frame) {
  std::lock_guard<std::mutex> lock(config_mutex_);
  if (frame.memory_type() != nbr::kMemoryTypeHandle) {
    config_.share_context = nullptr;
    return false;
  }
  std::shared_ptr<nbr::NBRMemory> memory = frame.first_memory();
  nbr::NBRTextureInfo info;
  if (!memory || !memory->texture_info(&info))
    return false;
  if (info.context == config_.share_context)
    return false;
  config_.share_context = info.context;
  return true;
}

void NBRVideoRenderGL::ApplySettingsToDrawer() {
  if (!drawer_)
    return;
  drawer_->SetMirror(mirror_);
  drawer_->SetScaleMode(render_mode_);
  const uint32_t colour = background_colour_;
  drawer_->SetBackgroundColor(colour);
  applied_colour_ = colour;
}

int32_t NBRVideoRenderGL::Start(const VideoRenderConfig& config) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  {
    std::lock_guard<std::mutex> config_lock(config_mutex_);
    config_ = config;
  }
  if (task_queue()) {
    RunOnQueueAndWait([this, config] {
      RenewTaskId();
      CreateContext(config);
      mirror_ = config.mirror;
      ApplySettingsToDrawer();
    });
  }
  started_ = true;
  return 0;
}

int32_t NBRVideoRenderGL::Stop() {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  started_ = false;
  std::shared_ptr<TaskQueue> queue = task_queue();
  if (!queue)
    return 0;
  // A drawer waiting on the main queue gives up, so the stop task is not
  // held up behind it.
  StopDrawerWaits();
  queue->PostTask(SourceLocation(__FILE__, __LINE__), guard_.Wrap([this] {
    RenewTaskId();
    ReleaseResources();
    ResetDrawer();
  }));
  return 0;
}

int32_t NBRVideoRenderGL::GetConfig(VideoRenderConfig* out) {
  if (!out)
    return 0;
  std::lock_guard<std::mutex> lock(config_mutex_);
  *out = config_;
  return 0;
}

void NBRVideoRenderGL::SetRenderMode(int32_t mode) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  render_mode_ = mode;
  RunOnQueueAndWait([this, mode] {
    if (drawer_)
      drawer_->SetScaleMode(mode);
  });
}

int32_t NBRVideoRenderGL::GetRenderMode() {
  return render_mode_;
}

void NBRVideoRenderGL::SetMirror(bool mirror) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  mirror_ = mirror;
  RunOnQueueAndWait([this, mirror] {
    if (drawer_)
      drawer_->SetMirror(mirror);
  });
}

bool NBRVideoRenderGL::GetMirror() {
  return mirror_;
}

void NBRVideoRenderGL::SetBackgroundColor(uint32_t colour) {
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  background_colour_ = colour;
  if (colour == applied_colour_)
    return;
  RunOnQueueAndWait([this, colour] {
    if (!drawer_)
      return;
    drawer_->SetBackgroundColor(colour);
    applied_colour_ = colour;
  });
}

void NBRVideoRenderGL::GetViewSize(int32_t* width, int32_t* height) {
  if (width)
    *width = view_width_;
  if (height)
    *height = view_height_;
}

void NBRVideoRenderGL::GetStats(VideoRenderStats* out) {
  if (!out)
    return;
  const int64_t now = clock_();
  int64_t span = now - window_start_ms_.load();
  if (span <= 0)
    span = 1;
  const int32_t count = drawn_count_.exchange(0);
  const int32_t draw_sum = draw_ms_sum_.exchange(0);
  const int32_t latency_sum = latency_ms_sum_.exchange(0);
  window_start_ms_ = now;
  out->frame_rate = static_cast<int32_t>(count * 1000LL / span);
  out->avg_draw_ms = count > 0 ? draw_sum / count : 0;
  out->avg_latency_ms = count > 0 ? latency_sum / count : 0;
  std::lock_guard<std::mutex> lock(stall_mutex_);
  for (int i = 0; i < 3; ++i) {
    const int32_t v = stall_counters_[i]->TakeStats();
    out->stalls[i].stall_ms = v / 1000;
    out->stalls[i].stall_count = v % 1000;
  }
}

}  // namespace vexo
