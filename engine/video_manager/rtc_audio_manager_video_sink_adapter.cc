#include "engine/video_manager/rtc_audio_manager_video_sink_adapter.h"

#include <utility>

#include "media_engine/video/video_frame_impl.h"

namespace vexo {

VideoSinkAdapter::VideoSinkAdapter(int32_t pixel_format)
    : pixel_format_(pixel_format) {}

VideoSinkAdapter::~VideoSinkAdapter() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (sink_ != nullptr)
    sink_->release();
  sink_ = nullptr;
}

void VideoSinkAdapter::SetSink(vexortc::IVideoSink* sink) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (sink == sink_)
    return;
  vexortc::IVideoSink* previous = sink_;
  sink_ = sink;
  if (previous != nullptr)
    previous->release();
}

vexortc::IVideoSink* VideoSinkAdapter::GetSink() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return sink_;
}

int VideoSinkAdapter::GetRenderElapse() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return sink_ != nullptr ? sink_->getRenderElapse() : 0;
}

bool VideoSinkAdapter::OnFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) {
  std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || sink_ == nullptr || !frame)
    return false;
  if (pixel_format_ == vexortc::IVideoSink::kI420) {
    frame = frame->ToI420(nullptr);
    if (!frame)
      return false;
  }
  std::unique_ptr<VideoFrameImpl> wrapped = WrapVideoFrame(std::move(frame));
  if (!wrapped)
    return false;
  const bool answer = sink_->onFrame(wrapped.get());
  // The sink copies what it keeps; the wrapper goes back through release().
  wrapped.release()->release();
  return answer;
}

}  // namespace vexo
