#include "modules/rtc_media/video_processing/video_render_proxy.h"

#include <cstring>
#include <utility>

#include "base/engine/source_location.h"
#include "base/engine/view_handle_helper.h"
#include "media_engine/framework/nbr_buffer.h"

namespace vexo {

namespace {

constexpr int32_t kProxyStallThresholdsMs[3] = {500, 200, 100};
constexpr int32_t kPlaceholderSize = 16;

class ProxyStallCounter : public nbr::NbrStallCounter {
 public:
  ProxyStallCounter(int32_t threshold_ms, RenderClockMs clock)
      : nbr::NbrStallCounter(threshold_ms), clock_(std::move(clock)) {}
  int64_t NowMs() override { return clock_(); }

 private:
  RenderClockMs clock_;
};

int32_t PerSecond(int32_t count, int64_t span_ms) {
  return static_cast<int32_t>(static_cast<int64_t>(count) * 1000 / span_ms);
}

int32_t Average(int32_t sum, int32_t count) {
  return count > 0 ? sum / count : 0;
}

}  // namespace

VideoRenderProxy::VideoRenderProxy(
    const std::string& stream_id,
    void* render_context,
    VideoFrameConsumer* consumer,
    std::shared_ptr<VideoRendererFactory> factory,
    RenderClockMs clock,
    std::shared_ptr<VideoFrameForwarderFactory> forwarders)
    : stream_id_(stream_id),
      render_context_(render_context),
      clock_(clock ? std::move(clock) : RenderClockMs(&nbr::NbrSteadyNowMs)),
      consumer_(consumer),
      factory_(factory ? std::move(factory)
                       : std::make_shared<PlatformVideoRendererFactory>()),
      forwarders_(std::move(forwarders)) {
  if (forwarders_)
    forwarder_ = forwarders_->CreateForwarder(stream_id_, consumer_);
  for (int i = 0; i < 3; ++i) {
    stall_counters_[i] =
        std::make_unique<ProxyStallCounter>(kProxyStallThresholdsMs[i], clock_);
  }
  stats_.window_start_ms = clock_();
}

VideoRenderProxy::~VideoRenderProxy() {
  // Waits for a frame task in progress; the pending ones are dropped.
  guard_.Invalidate();
  std::shared_ptr<TaskQueue> queue;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    queue = std::move(task_queue_);
  }
  if (queue)
    queue->Stop(true);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (started_) {
    DropRenderer();
    started_ = false;
  }
  renderer_.reset();
  frame_sink_.reset();
  GetViewHandleHelper().Release(config_.view);
  config_.view = nullptr;
}

int64_t VideoRenderProxy::SinceStart() const {
  return clock_() - start_ms_;
}

int32_t VideoRenderProxy::OnFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) {
  return RenderFrame(frame);
}

int32_t VideoRenderProxy::RenderFrame(
    std::unique_ptr<nbr::NBRVideoFrame>& frame) {
  if (!frame)
    return 0;
  const int32_t rotation = frame->rotation();
  const bool sideways = rotation == 90 || rotation == 270;
  const int32_t width = sideways ? frame->height() : frame->width();
  const int32_t height = sideways ? frame->width() : frame->height();
  // The decoder attaches a frame's user SEI octets as its first shared
  // attachment (native_handle); extra_data is the encoder side's QP map.
  const nbr::NBRFrameBytes& sei = frame->native_handle();
  stats_.last_width = width;
  stats_.last_height = height;
  stats_.received_total.fetch_add(1);
  stats_.received.fetch_add(1);
  if (sei && !sei->empty())
    stats_.sei.fetch_add(1);
  std::shared_ptr<TaskQueue> queue;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    if (!task_queue_) {
      task_queue_ =
          std::make_shared<TaskQueue>(-1, "VideoRenderProxyTaskQueue");
      task_queue_->Start();
    }
    queue = task_queue_;
  }
  if (queue->PendingCount() >= 2)
    return -1;
  std::shared_ptr<nbr::NBRVideoFrame> shared(std::move(frame));
  queue->PostTask(SourceLocation(__FILE__, __LINE__),
                  guard_.Wrap([this, shared] { FrameTask(*shared); }));
  return 0;
}

int32_t VideoRenderProxy::CheckPlaceholder(const nbr::NBRVideoFrame& frame) {
  if (frame.width() != kPlaceholderSize || frame.height() != kPlaceholderSize)
    return 0;
  std::unique_ptr<nbr::NBRVideoFrame> i420 = frame.ToI420(nullptr);
  if (!i420 || !i420->plane_data(0) || !i420->plane_data(1) ||
      !i420->plane_data(2)) {
    return -1;
  }
  static const uint8_t kZeros[16] = {0};
  static const uint8_t kGreys[8] = {0x80, 0x80, 0x80, 0x80,
                                    0x80, 0x80, 0x80, 0x80};
  for (int32_t row = 0; row < 16; ++row) {
    if (std::memcmp(i420->plane_data(0) + row * i420->stride(0), kZeros, 16))
      return 0;
  }
  for (int p = 1; p < 3; ++p) {
    for (int32_t row = 0; row < 8; ++row) {
      if (std::memcmp(i420->plane_data(p) + row * i420->stride(p), kGreys, 8))
        return 0;
    }
  }
  return 1;
}

void VideoRenderProxy::FrameTask(const nbr::NBRVideoFrame& frame) {
  if (!started_ || !enabled_)
    return;
  std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock())
    return;
  const int32_t raw_width = frame.width();
  const int32_t raw_height = frame.height();
  const int32_t rotation = frame.rotation();
  const bool sideways = rotation == 90 || rotation == 270;
  const int32_t width = sideways ? raw_height : raw_width;
  const int32_t height = sideways ? raw_width : raw_height;

  const int32_t placeholder = CheckPlaceholder(frame);
  if (placeholder >= 0 && observer_)
    observer_->OnPlaceholderFrame(placeholder == 1);

  config_.width = width;
  config_.height = height;
  config_.pixel_format = frame.pixel_format();
  config_.mirror = false;
  config_.share_context = nullptr;
  if (first_decode_pending_ && observer_) {
    observer_->OnFirstFrameDecoded(width, height, SinceStart());
    first_decode_pending_ = false;
  }
  if (raw_width != last_width_ || raw_height != last_height_ ||
      rotation != last_rotation_) {
    last_width_ = raw_width;
    last_height_ = raw_height;
    last_rotation_ = rotation;
    if (observer_)
      observer_->OnVideoSizeChanged(raw_width, raw_height, rotation, 0);
  }

  const nbr::NBRFrameBytes sei = frame.native_handle();
  if (sei && !sei->empty() && consumer_) {
    consumer_->OnSeiData(stream_id_, sei->data(), sei->size(),
                         frame.timestamp_us() / 1000);
  }

  ConfigureRenderer();

  int32_t result = 0;
  if (placeholder != 1) {
    if (!renderer_) {
      result = -1;
    } else {
      const int64_t begin = clock_();
      std::unique_ptr<nbr::NBRVideoFrame> copy = frame.ShallowCopy();
      result = renderer_->RenderFrame(copy);
      if (result == 0) {
        if (first_render_pending_ && observer_) {
          observer_->OnFirstFrameRendered(width, height, SinceStart());
          first_render_pending_ = false;
        }
        stats_.renderer_calls.fetch_add(1);
        stats_.renderer_ms.fetch_add(static_cast<int32_t>(clock_() - begin));
      }
    }
  }

  const bool delivered = Deliver(frame);
  if (result == 0 || delivered) {
    for (auto& counter : stall_counters_)
      counter->OnFrame();
    if (!first_delivery_done_ && observer_) {
      observer_->OnFirstFrameDelivered(width, height, SinceStart());
      first_delivery_done_ = true;
    }
  }
}

void VideoRenderProxy::ConfigureRenderer() {
  VideoRenderConfig current;
  if (renderer_)
    renderer_->GetConfig(&current);
  if (renderer_ && GetViewHandleHelper().Equal(current.view, config_.view))
    return;
  if (!renderer_ && !config_.view)
    return;
  if (config_.view) {
    if (renderer_)
      renderer_->Stop();
    else
      renderer_ = factory_->CreateRenderer();
    if (!renderer_)
      return;
    renderer_->Start(config_);
    renderer_->SetRenderMode(render_mode_);
    renderer_->SetMirror(mirror_);
    renderer_->SetBackgroundColor(background_colour_);
    return;
  }
  DropRenderer();
}

bool VideoRenderProxy::Deliver(const nbr::NBRVideoFrame& frame) {
  uint64_t decode_ns = 0;
  const bool has_decode = frame.find_side_data(nbr::vDEC, &decode_ns);
  const int64_t begin = clock_();
  bool taken = false;
  if (frame_sink_) {
    const int64_t start = clock_();
    if (frame_sink_->OnFrame(frame.ShallowCopy()) == 0) {
      taken = true;
      stats_.sink_calls.fetch_add(1);
      stats_.sink_ms.fetch_add(static_cast<int32_t>(clock_() - start));
    }
  }
  if (consumer_) {
    const int64_t start = clock_();
    if (consumer_->OnFrame(stream_id_, frame.ShallowCopy())) {
      taken = true;
      stats_.consumer_calls.fetch_add(1);
      stats_.consumer_ms.fetch_add(static_cast<int32_t>(clock_() - start));
    }
  }
  if (!taken)
    return false;
  const int64_t now = clock_();
  stats_.deliveries.fetch_add(1);
  stats_.delivery_ms.fetch_add(static_cast<int32_t>(now - begin));
  stats_.latency_ms.fetch_add(
      has_decode ? static_cast<int32_t>(
                       now - static_cast<int64_t>(decode_ns / 1000000))
                 : -1);
  return true;
}

void VideoRenderProxy::DropRenderer() {
  if (!renderer_)
    return;
  renderer_->Stop();
  renderer_.reset();
}

int32_t VideoRenderProxy::Start(const VideoRenderConfig& config) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The stored view stays retained once, whichever way it was set.
  ViewHandleHelper& helper = GetViewHandleHelper();
  void* const old_view = config_.view;
  config_ = config;
  config_.view = helper.Retain(config.view);
  helper.Release(old_view);
  return 0;
}

int32_t VideoRenderProxy::GetConfig(VideoRenderConfig* out) {
  if (!out)
    return 0;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *out = config_;
  return 0;
}

void VideoRenderProxy::SetRenderMode(int32_t mode) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  render_mode_ = mode;
  if (renderer_)
    renderer_->SetRenderMode(mode);
}

int32_t VideoRenderProxy::GetRenderMode() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return renderer_ ? renderer_->GetRenderMode() : render_mode_;
}

void VideoRenderProxy::SetMirror(bool mirror) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  mirror_ = mirror;
  if (renderer_)
    renderer_->SetMirror(mirror);
}

bool VideoRenderProxy::GetMirror() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return mirror_;
}

void VideoRenderProxy::SetBackgroundColor(uint32_t colour) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  background_colour_ = colour;
  if (renderer_)
    renderer_->SetBackgroundColor(colour);
}

bool VideoRenderProxy::Start() {
  if (!started_) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    start_ms_ = clock_();
    first_decode_pending_ = true;
    started_ = true;
  }
  return true;
}

int32_t VideoRenderProxy::Stop() {
  if (!started_)
    return 0;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  DropRenderer();
  last_rotation_ = 0;
  last_width_ = 0;
  last_height_ = 0;
  started_ = false;
  return 0;
}

bool VideoRenderProxy::SetView(void* view) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ViewHandleHelper& helper = GetViewHandleHelper();
  if (helper.Equal(view, config_.view))
    return true;
  void* const old_view = config_.view;
  config_.view = helper.Retain(view);
  helper.Release(old_view);
  DropRenderer();
  return true;
}

void* VideoRenderProxy::GetView() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return config_.view;
}

void VideoRenderProxy::SetFrameSink(std::shared_ptr<nbr::NBRVideoRender> sink) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  frame_sink_ = std::move(sink);
}

void VideoRenderProxy::SetObserver(VideoRenderObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  observer_ = observer;
}

void VideoRenderProxy::SetFrameConsumer(VideoFrameConsumer* consumer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (consumer == consumer_)
    return;
  consumer_ = consumer;
  if (forwarders_)
    forwarder_ = forwarders_->CreateForwarder(stream_id_, consumer_);
}

std::shared_ptr<VideoFrameForwarder> VideoRenderProxy::GetForwarder() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return forwarder_;
}

void VideoRenderProxy::SetEnabled(bool enabled) {
  enabled_ = enabled;
}

std::string VideoRenderProxy::GetName() const {
  return "remote_video_render_" + stream_id_;
}

void VideoRenderProxy::GetStats(RenderStatsSnapshot* out) {
  GetStats(out, clock_());
}

void VideoRenderProxy::GetStats(RenderStatsSnapshot* out, int64_t now_ms) {
  if (!out)
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int64_t span = now_ms - stats_.window_start_ms.load();
  if (span <= 0)
    span = 1;
  out->render_started = started_;
  out->is_render_enabled = enabled_;
  for (int i = 0; i < 3; ++i) {
    const int32_t v = stall_counters_[i]->TakeStats();
    out->stalls[i].stall_ms = v / 1000;
    out->stalls[i].stall_count = v % 1000;
  }
  for (RenderStallMeasure& extra : out->extra_stalls) {
    extra.stall_ms = -1;
    extra.stall_count = -1;
  }
  out->sei_count = stats_.sei.exchange(0);
  out->decode_count = stats_.received_total;
  out->decode_fps = PerSecond(stats_.received.exchange(0), span);
  out->render_width = stats_.last_width;
  out->render_height = stats_.last_height;
  const int32_t renderer_calls = stats_.renderer_calls.exchange(0);
  const int32_t renderer_ms = stats_.renderer_ms.exchange(0);
  out->render_fps = PerSecond(renderer_calls, span);
  out->render_cost = Average(renderer_ms, renderer_calls);
  const int32_t sink_calls = stats_.sink_calls.exchange(0);
  out->sink_fps = PerSecond(sink_calls, span);
  out->sink_cost = Average(stats_.sink_ms.exchange(0), sink_calls);
  const int32_t consumer_calls = stats_.consumer_calls.exchange(0);
  out->observer_fps = PerSecond(consumer_calls, span);
  out->observer_cost = Average(stats_.consumer_ms.exchange(0), consumer_calls);
  const int32_t deliveries = stats_.deliveries.exchange(0);
  out->avg_render_cost = Average(stats_.delivery_ms.exchange(0), deliveries);
  out->decode_to_render_cost =
      Average(stats_.latency_ms.exchange(0), deliveries);
  if (renderer_) {
    VideoRenderStats drawn;
    renderer_->GetStats(&drawn);
    out->render_fps = drawn.frame_rate;
    out->render_cost = drawn.avg_draw_ms;
    out->avg_render_cost = drawn.avg_draw_ms;
    out->decode_to_render_cost = drawn.avg_latency_ms;
  }
  if (forwarder_)
    forwarder_->AddStats(out, span);
  stats_.window_start_ms = now_ms;
}

void VideoRenderProxy::PauseStats() {
  for (auto& counter : stall_counters_)
    counter->Pause();
}

void VideoRenderProxy::ResumeStats() {
  for (auto& counter : stall_counters_)
    counter->Resume();
}

void VideoRenderProxy::SetSubscribed(bool subscribed) {
  subscribed_ = subscribed;
}

bool VideoRenderProxy::subscribed() const {
  return subscribed_;
}

void VideoRenderProxy::SetSinkObserver(void* observer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  sink_observer_ = observer;
}

void* VideoRenderProxy::sink_observer() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return sink_observer_;
}

std::shared_ptr<nbr::NBREncodedFrameSink>
VideoRenderProxy::GetEncodedFrameSink() const {
  return nullptr;
}

void VideoRenderProxy::FlushForTesting() {
  std::shared_ptr<TaskQueue> queue;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    queue = task_queue_;
  }
  if (queue)
    queue->PostTaskAndWait(SourceLocation(__FILE__, __LINE__), [] {});
}

std::shared_ptr<VideoRenderer> VideoRenderProxy::renderer() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return renderer_;
}

}  // namespace vexo
