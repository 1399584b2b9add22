// The renderer of a remote video track as the video manager drives it: the
// view it draws into (none detaches), the render mode, the background
// colour and the canvas's sink holder. Drawing into a platform view is not
// built on this platform: a frame handed to it is refused through the "not
// available" helper, so nothing is reported as shown.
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

class RemoteVideoRenderer {
 public:
  RemoteVideoRenderer() = default;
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
  // 0 when the frame was drawn; -1 without a view or drawing.
  virtual int32_t RenderFrame(const nbr::NBRVideoFrame& frame);

 private:
  std::mutex mutex_;
  void* view_ = nullptr;
  int32_t render_mode_ = 0;
  uint32_t background_color_ = 0;
  std::shared_ptr<CanvasObserverHolder> holder_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_REMOTE_VIDEO_RENDERER_H_
