#include "modules/rtc_media/video_processing/remote_video_renderer.h"

#include <utility>

#include "base/engine/not_available.h"

namespace vexo {

void RemoteVideoRenderer::SetView(void* view) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_ = view;
}

void* RemoteVideoRenderer::GetView() {
  std::lock_guard<std::mutex> lock(mutex_);
  return view_;
}

void RemoteVideoRenderer::SetRenderMode(int32_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  render_mode_ = mode;
}

int32_t RemoteVideoRenderer::render_mode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return render_mode_;
}

void RemoteVideoRenderer::SetBackgroundColor(uint32_t color) {
  std::lock_guard<std::mutex> lock(mutex_);
  background_color_ = color;
}

uint32_t RemoteVideoRenderer::background_color() {
  std::lock_guard<std::mutex> lock(mutex_);
  return background_color_;
}

void RemoteVideoRenderer::SetRenderObserverHolder(
    std::shared_ptr<CanvasObserverHolder> holder) {
  std::lock_guard<std::mutex> lock(mutex_);
  holder_ = std::move(holder);
}

std::shared_ptr<CanvasObserverHolder>
RemoteVideoRenderer::render_observer_holder() {
  std::lock_guard<std::mutex> lock(mutex_);
  return holder_;
}

int32_t RemoteVideoRenderer::RenderFrame(const nbr::NBRVideoFrame& frame) {
  (void)frame;
  if (!GetView())
    return -1;
  return NotAvailable<int32_t>("RemoteVideoRenderer", "RenderFrame");
}

}  // namespace vexo
