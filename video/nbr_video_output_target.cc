#include "video/nbr_video_output_target.h"

#include <utility>

#include "media_engine/nbr_video_frame.h"

namespace nbr {

void NBRVideoOutputTarget::set_sink(NBRVideoFrameSink* sink, bool i420_out) {
  std::shared_ptr<NBRVideoRender> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = sink;
    old = std::move(render_);
    render_.reset();
    i420_out_ = i420_out;
  }
  // `old` is released outside the lock: a renderer may do work when it goes.
}

void NBRVideoOutputTarget::set_render(std::shared_ptr<NBRVideoRender> render) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(render_, render);
    sink_ = nullptr;
  }
}

bool NBRVideoOutputTarget::has_render() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return render_ != nullptr;
}

bool NBRVideoOutputTarget::has_sink() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sink_ != nullptr;
}

bool NBRVideoOutputTarget::i420_out() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return i420_out_;
}

bool NBRVideoOutputTarget::deliver(const NBRVideoFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sink_ != nullptr) {
    sink_->on_frame(frame);
    return true;
  }
  if (render_ != nullptr) {
    render_->render_frame(frame);
    return true;
  }
  return false;
}

bool NBRVideoOutputTarget::OnFrame(std::unique_ptr<NBRVideoFrame> frame) {
  return frame != nullptr && deliver(*frame);
}

}  // namespace nbr
