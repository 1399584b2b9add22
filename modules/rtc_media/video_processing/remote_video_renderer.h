// The renderer of a remote video track as the video manager drives it: the
// view it draws into (none detaches), the render mode, the background
// colour and the canvas's sink holder. It keeps the settings and hands
// them to its render proxy (the track's, or one of its own), which draws
// the frames into the view.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_REMOTE_VIDEO_RENDERER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_REMOTE_VIDEO_RENDERER_H_

#include <cstdint>
#include <memory>
#include <mutex>

namespace nbr {
class NBRVideoFrame;
}  // namespace nbr

namespace vexo {

class CanvasObserverHolder;
class VideoRenderProxy;

class RemoteVideoRenderer {
 public:
  // Without a proxy the renderer makes and starts one of its own.
  explicit RemoteVideoRenderer(
      std::shared_ptr<VideoRenderProxy> proxy = nullptr);
  virtual ~RemoteVideoRenderer() = default;
  RemoteVideoRenderer(const RemoteVideoRenderer&) = delete;
  RemoteVideoRenderer& operator=(const RemoteVideoRenderer&) = delete;

  void SetView(void* view);
  void* GetView();
  void SetRenderMode(int32_t mode);
  int32_t render_mode();
  void SetBackgroundColor(uint32_t color);
  uint32_t background_color();
  void SetRenderObserverHolder(std::shared_ptr<CanvasObserverHolder> holder);
  std::shared_ptr<CanvasObserverHolder> render_observer_holder();
  // A shallow copy of the frame goes to the proxy: 0 when it took it, -1
  // without a view or when the proxy is behind.
  virtual int32_t RenderFrame(const nbr::NBRVideoFrame& frame);
  std::shared_ptr<VideoRenderProxy> proxy() const { return proxy_; }

 private:
  const std::shared_ptr<VideoRenderProxy> proxy_;
  std::mutex mutex_;
  void* view_ = nullptr;
  int32_t render_mode_ = 0;
  uint32_t background_color_ = 0;
  std::shared_ptr<CanvasObserverHolder> holder_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_REMOTE_VIDEO_RENDERER_H_
