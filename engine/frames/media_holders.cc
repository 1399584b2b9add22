#include "engine/frames/media_holders.h"

#include <utility>

#include "base/engine/view_handle_helper.h"
#include "engine/frames/vexo_rtc_encoded_frame.h"
#include "media_engine/video/video_frame_impl.h"

namespace vexo {

ScreenCaptureContextHolder::ScreenCaptureContextHolder(void* context)
    : context_(GetViewHandleHelper().Retain(context)) {}

ScreenCaptureContextHolder::~ScreenCaptureContextHolder() {
  if (context_) {
    GetViewHandleHelper().Release(context_);
    context_ = nullptr;
  }
}

void EncodedFramePusher::SetMediaTransport(MediaTransport* transport) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  transport_ = transport;
}

void EncodedFramePusher::SetLocalStream(
    std::shared_ptr<const MediaStreamRecord> stream) {
  if (stream && stream->stream_index == 1)
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  stream_ = std::move(stream);
}

void EncodedFramePusher::ClearLocalStream(const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (stream_ && stream_->stream_id == stream_id)
    stream_.reset();
}

bool EncodedFramePusher::PushEncodedAudioFrame(
    vexortc::IEncodedAudioFrame* frame) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!transport_ || !frame || !stream_)
    return false;
  // Only the engine's own frames carry a unit to hand over.
  auto* engine_frame = dynamic_cast<EncodedAudioFrameImpl*>(frame);
  if (!engine_frame)
    return false;
  std::unique_ptr<nbr::NBREncodedAudioUnit> unit = engine_frame->TakeUnit();
  if (!unit)
    return false;
  return transport_->SendEncodedAudio(*stream_, std::move(unit)) == 0;
}

bool EncodedFramePusher::PushEncodedVideoFrame(
    vexortc::IEncodedVideoFrame* frame) {
  (void)frame;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return false;
}

VideoSinkHolder::~VideoSinkHolder() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (sink_)
    sink_->release();
  sink_ = nullptr;
}

void VideoSinkHolder::SetSink(vexortc::IVideoSink* sink) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (sink == sink_)
    return;
  vexortc::IVideoSink* old = sink_;
  sink_ = sink;
  if (old)
    old->release();
}

vexortc::IVideoSink* VideoSinkHolder::GetSink() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return sink_;
}

int VideoSinkHolder::GetRenderElapse() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return sink_ ? sink_->getRenderElapse() : 0;
}

std::unique_ptr<nbr::NBRVideoFrame> VideoSinkHolder::PrepareFrame(
    std::unique_ptr<nbr::NBRVideoFrame> frame) {
  if (!frame || required_format_ != 1)
    return frame;
  return frame->ToI420(nullptr);
}

bool VideoSinkHolder::DeliverFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) {
  std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !sink_ || !frame)
    return false;
  std::unique_ptr<nbr::NBRVideoFrame> prepared = PrepareFrame(std::move(frame));
  if (!prepared)
    return false;
  std::unique_ptr<VideoFrameImpl> wrapped = WrapVideoFrame(std::move(prepared));
  return sink_->onFrame(wrapped.get());
}

}  // namespace vexo
