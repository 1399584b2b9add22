#include "media_engine/video/nbr_video_source_proxy.h"

#include <utility>

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/nbr_video_frame_converter.h"
#include "media_engine/video/video_source_interface.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

int NBRVideoRelaySource::register_source_callback(
    vexo::NBRVideoSourceCallback* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sink != nullptr)
    sink_ = sink;
  return 0;
}

int NBRVideoRelaySource::deregister_source_callback(
    vexo::NBRVideoSourceCallback* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sink == sink_)
    sink_ = nullptr;
  return 0;
}

int NBRVideoRelaySource::start(
    const vexo::NBRVideoCaptureCapability* /*capability*/) {
  return 0;
}

int NBRVideoRelaySource::stop() {
  return 0;
}

int NBRVideoRelaySource::uninit() {
  return 0;
}

int NBRVideoRelaySource::set_event_observer(
    vexo::NBRVideoCaptureEventObserver* /*observer*/) {
  return 0;
}

void NBRVideoRelaySource::Relay(std::unique_ptr<NBRVideoFrame> frame) {
  // Delivery holds the lock, so that a sink that deregistered is never
  // called afterwards (the input node deregisters as it goes).
  std::lock_guard<std::mutex> lock(mutex_);
  if (sink_ == nullptr || !frame)
    return;
  // The sink may take the frame; what it leaves is freed here.
  sink_->on_frame(&frame);
}

vexo::NBRVideoSourceCallback* NBRVideoRelaySource::sink() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sink_;
}

NBRVideoSourceProxy::NBRVideoSourceProxy(vexo::VideoSourceInterface* source,
                                         NbrClock* clock)
    : source_(source),
      clock_(clock),
      relay_source_(std::make_unique<NBRVideoRelaySource>()) {
  if (source_)
    source_->AddOrUpdateSink(this, vexo::VideoSinkWants());
}

NBRVideoSourceProxy::~NBRVideoSourceProxy() {
  if (source_)
    source_->RemoveSink(this);
  relay_source_.reset();
}

void NBRVideoSourceProxy::OnFrame(const vexo::VideoFrame& frame) {
  RTC_LOG_M(LM_VIDEO, LS_DEBUG) << "OnFrame";
  const int64_t now_ns = clock_ ? clock_->NowNs() : SteadyNowNs();
  vexo::VideoFrame copy = frame;
  std::unique_ptr<NBRVideoFrame> converted = ConvertToNBRVideoFrame(copy);
  converted->set_side_data(vinr, static_cast<uint64_t>(now_ns));
  relay_source_->Relay(std::move(converted));
}

void NBRVideoSourceProxy::OnFrame(std::unique_ptr<NBRBuffer> buffer) {
  RTC_LOG_M(LM_VIDEO, LS_DEBUG) << "OnFrame";
  if (!buffer || buffer->kind() != kRawVideo)
    return;
  // Raw video units are NBRVideoFrames; anything else is not relayed.
  auto* frame = dynamic_cast<NBRVideoFrame*>(buffer.get());
  if (frame == nullptr)
    return;
  buffer.release();
  relay_source_->Relay(std::unique_ptr<NBRVideoFrame>(frame));
}

}  // namespace nbr
