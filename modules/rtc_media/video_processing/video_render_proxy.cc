#include "modules/rtc_media/video_processing/video_render_proxy.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "media_engine/nbr_video_frame.h"

namespace vexo {

VideoRenderProxy::VideoRenderProxy(const std::string& stream_id,
                                   void* render_context)
    : stream_id_(stream_id), render_context_(render_context) {}

VideoRenderProxy::~VideoRenderProxy() = default;

void VideoRenderProxy::SetFrameEventObserver(
    VideoRenderEventObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = observer;
}

void VideoRenderProxy::SetSinkObserver(void* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_observer_ = observer;
}

void* VideoRenderProxy::sink_observer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sink_observer_;
}

std::string VideoRenderProxy::GetName() const {
  return "remote_video_render_" + stream_id_;
}

bool VideoRenderProxy::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  started_ = true;
  return true;
}

void VideoRenderProxy::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  started_ = false;
}

void VideoRenderProxy::SetSubscribed(bool subscribed) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscribed_ = subscribed;
}

void VideoRenderProxy::PauseStallStats() {
  std::lock_guard<std::mutex> lock(mutex_);
  stall_paused_ = true;
}

void VideoRenderProxy::ResumeStallStats() {
  std::lock_guard<std::mutex> lock(mutex_);
  stall_paused_ = false;
}

void VideoRenderProxy::GetStats(RenderStatsSnapshot* out) {
  GetStats(out, MonotonicNowMs());
}

void VideoRenderProxy::GetStats(RenderStatsSnapshot* out, int64_t now_ms) {
  if (!out)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  out->render_started = started_;
  out->is_render_enabled = subscribed_;
  for (RenderStallMeasure& stall : out->stalls)
    stall = RenderStallMeasure();
  out->decode_count = decode_count_;
  out->decode_fps = 0;
  if (last_snapshot_ms_ >= 0 && now_ms > last_snapshot_ms_) {
    out->decode_fps = static_cast<int32_t>(
        (static_cast<int64_t>(frames_since_snapshot_) * 1000 +
         (now_ms - last_snapshot_ms_) / 2) /
        (now_ms - last_snapshot_ms_));
  }
  last_snapshot_ms_ = now_ms;
  frames_since_snapshot_ = 0;
  out->render_width = width_;
  out->render_height = height_;
}

std::shared_ptr<nbr::NBREncodedFrameSink>
VideoRenderProxy::GetEncodedFrameSink() const {
  return nullptr;
}

void VideoRenderProxy::SetDownstream(
    std::shared_ptr<nbr::NBRVideoRender> downstream) {
  std::lock_guard<std::mutex> lock(mutex_);
  downstream_ = std::move(downstream);
}

int32_t VideoRenderProxy::OnFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) {
  if (!frame)
    return 0;
  const int32_t width = frame->width();
  const int32_t height = frame->height();
  const int32_t rotation = frame->rotation();
  std::shared_ptr<nbr::NBRVideoRender> downstream;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    downstream = downstream_;
  }
  // The frame goes on first, outside the lock: the renderer may take its
  // time and must not hold up the counters' readers.
  if (downstream)
    downstream->OnFrame(std::move(frame));
  else
    frame.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  ++decode_count_;
  ++frames_since_snapshot_;
  const bool changed =
      width != width_ || height != height_ || rotation != rotation_;
  width_ = width;
  height_ = height;
  rotation_ = rotation;
  if (!observer_)
    return 0;
  // The first frame an observer sees is its first decoded frame, also when
  // frames came before it was set.
  if (!first_decoded_) {
    first_decoded_ = true;
    observer_->OnFirstFrameDecoded(width, height);
  } else if (changed) {
    observer_->OnFrameSizeChanged(width, height, rotation);
  }
  return 0;
}

bool VideoRenderProxy::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

bool VideoRenderProxy::subscribed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return subscribed_;
}

bool VideoRenderProxy::stall_stats_paused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stall_paused_;
}

}  // namespace vexo
