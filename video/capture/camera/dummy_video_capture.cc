#include "video/capture/camera/dummy_video_capture.h"

#include <string.h>

#include <limits>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_basic_timer.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace vexo {

DummyVideoCapture::DummyVideoCapture() = default;

DummyVideoCapture::~DummyVideoCapture() {
  uninit();
  frame_pool_.reset();
  timer_.reset();
}

int DummyVideoCapture::register_source_callback(
    NBRVideoSourceCallback* callback) {
  callback_ = callback;
  return 0;
}

int DummyVideoCapture::deregister_source_callback(
    NBRVideoSourceCallback* callback) {
  if (callback_ == callback)
    callback_ = nullptr;
  return 0;
}

int DummyVideoCapture::init(void* /*context*/) {
  if (!task_queue_)
    task_queue_ = std::make_shared<TaskQueue>(-1, "video_capture_dummy");
  if (!timer_) {
    timer_ = std::make_unique<RepeatingTimer>();
    timer_->SetTaskQueue(task_queue_);
  }
  return 0;
}

int DummyVideoCapture::start(const NBRVideoCaptureCapability* capability) {
  if (started_.load())
    return 0;
  capability_ = capability ? *capability : NBRVideoCaptureCapability();
  if (capability_.width == 0 || capability_.height == 0) {
    capability_.width = 640;
    capability_.height = 360;
  }
  frame_pool_ = std::make_unique<nbr::NBRFramePool>(
      2, 4, nbr::kMemoryTypeCpu, static_cast<int32_t>(capability_.format),
      capability_.width, capability_.height, 0, nullptr);
  const int fps = capability_.max_fps > 0 ? capability_.max_fps : 25;
  interval_ms_ = 1000 / fps;
  if (task_queue_)
    task_queue_->Start();
  if (timer_)
    timer_->Start([this] { FrameStep(); }, interval_ms_, false);
  started_.store(true);
  return 0;
}

void DummyVideoCapture::FrameStep() {
  if (!frame_pool_)
    return;
  auto frame = std::make_unique<nbr::NBRVideoFrame>(
      static_cast<int32_t>(capability_.format));
  frame->set_width(capability_.width);
  frame->set_height(capability_.height);
  if (nbr::NBRVideoFrame::allocate_memory(frame.get(), nbr::kMemoryTypeCpu,
                                          frame_pool_.get()) != 0) {
    return;
  }
  frame->set_timestamp_ns(std::numeric_limits<int64_t>::max());
  if (capability_.format == nbr::kPixelFormatI420 &&
      frame->plane_data(0) != nullptr) {
    const int level = (10 * frame_counter_ + 10) % 255;
    ++frame_counter_;
    const int32_t height = capability_.height;
    const int32_t chroma_height = (height + 1) / 2;
    memset(frame->plane_data(0), level,
           static_cast<size_t>(frame->stride(0)) * height);
    // Each chroma plane over its own stride and rows, never past it.
    for (int plane = 1; plane <= 2; ++plane) {
      if (frame->plane_data(plane)) {
        memset(frame->plane_data(plane), 128,
               static_cast<size_t>(frame->stride(plane)) * chroma_height);
      }
    }
  }
  if (callback_)
    callback_->on_frame(&frame);
}

int DummyVideoCapture::stop() {
  if (!started_.load())
    return 0;
  if (timer_)
    timer_->Stop();
  // The pool goes on the queue's thread, after a frame step in progress, so
  // no step runs with a freed pool and no frame reaches the sink afterwards.
  if (!task_queue_ || !task_queue_->PostTaskAndWait(
                          VEXO_FROM_HERE, [this] { frame_pool_.reset(); })) {
    frame_pool_.reset();
  }
  if (task_queue_)
    task_queue_->Quit();
  started_.store(false);
  return 0;
}

int DummyVideoCapture::uninit() {
  if (task_queue_) {
    task_queue_->Quit();
    task_queue_->Stop(false);
    task_queue_.reset();
    timer_.reset();
  }
  return 0;
}

int DummyVideoCapture::set_event_observer(
    NBRVideoCaptureEventObserver* /*observer*/) {
  return 0;
}

}  // namespace vexo
