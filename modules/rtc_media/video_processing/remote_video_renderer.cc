#include "modules/rtc_media/video_processing/remote_video_renderer.h"

#include <utility>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/video_render_proxy.h"

namespace vexo {

namespace {

std::shared_ptr<VideoRenderProxy> OwnProxy() {
  auto proxy = std::make_shared<VideoRenderProxy>("", nullptr);
  proxy->Start();
  return proxy;
}

}  // namespace

RemoteVideoRenderer::RemoteVideoRenderer(
    std::shared_ptr<VideoRenderProxy> proxy)
    : proxy_(proxy ? std::move(proxy) : OwnProxy()) {}

void RemoteVideoRenderer::SetView(void* view) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_ = view;
  proxy_->SetView(view);
}

void* RemoteVideoRenderer::GetView() {
  std::lock_guard<std::mutex> lock(mutex_);
  return view_;
}

void RemoteVideoRenderer::SetRenderMode(int32_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  render_mode_ = mode;
  proxy_->SetRenderMode(mode);
}

int32_t RemoteVideoRenderer::render_mode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return render_mode_;
}

void RemoteVideoRenderer::SetBackgroundColor(uint32_t color) {
  std::lock_guard<std::mutex> lock(mutex_);
  background_color_ = color;
  proxy_->SetBackgroundColor(color);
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
  if (!GetView())
    return -1;
  std::unique_ptr<nbr::NBRVideoFrame> copy = frame.ShallowCopy();
  return proxy_->RenderFrame(copy);
}

}  // namespace vexo
