// The capture source of screen sharing: owns a desktop capturer built for
// one display or window, asks it for one frame per timer tick on its own
// task queue, crops and converts each frame to I420 for the frame sink, and
// turns capture failures into capture events.
#ifndef VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURE_PC_H_
#define VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURE_PC_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "media_engine/video/video_capture_source.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "video/capture/desktop/desktop_capturer.h"
#include "video/capture/desktop/screen_capture_params.h"

namespace vexo {

class HighlightBorder;
class RepeatingTimer;
class TaskQueue;

// The pixel area of a captured frame that is delivered.
struct ScreenCrop {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool dropped = false;
};

class ScreenCapturePc : public VideoCaptureSource,
                        public DesktopCapturer::Callback {
 public:
  ScreenCapturePc(const vexortc::ScreenCaptureSourceInfo& source,
                  const ScreenCaptureParams& params);
  ~ScreenCapturePc() override;

  // VideoCaptureSource.
  int register_source_callback(NBRVideoSourceCallback* callback) override;
  int deregister_source_callback(NBRVideoSourceCallback* callback) override;
  int is_screen() override { return 1; }
  int init(void* context) override;
  int start(const NBRVideoCaptureCapability* capability) override;
  int stop() override;
  int uninit() override { return 0; }
  int set_event_observer(NBRVideoCaptureEventObserver* observer) override;

  virtual int UpdateRegion(const ScreenCaptureRegion& region);
  virtual int UpdateHighlightConfig(const vexortc::HighlightConfig& config);
  virtual int UpdateMouseCursor(int state);
  virtual int UpdateExcludedWindows(const std::vector<uint64_t>& windows);
  virtual int SetFrameRate(int fps);
  virtual int updateCaptureResolution(int width, int height);

  // DesktopCapturer::Callback.
  void OnCaptureResult(DesktopCapturer::Result result,
                       int32_t error_code,
                       std::unique_ptr<DesktopFrame> frame) override;
  void OnSourceIdChanged(int64_t source_id) override;

  // The crop of a frame of `size` pixels at `scale` pixels per point.
  static ScreenCrop ComputeCrop(bool is_window,
                                const ScreenCaptureRegion& region,
                                DesktopSize size,
                                float scale);
  // Pause reason of a temporary error code.
  static int32_t PauseReasonOf(int32_t code);

  // Test seams: the capture tick on the calling thread (the timer is left
  // stopped), and the capturer factory.
  void RunCaptureTickForTesting() { CaptureTick(); }
  using CapturerFactory = std::function<std::unique_ptr<DesktopCapturer>(
      bool is_window,
      const struct DesktopCaptureOptions& options)>;
  void SetCapturerFactoryForTesting(CapturerFactory factory);
  void SetTimerEnabledForTesting(bool enabled) { timer_enabled_ = enabled; }
  int32_t frame_interval_ms() const { return frame_interval_ms_; }
  bool capturing();
  HighlightBorder* border_for_testing() { return border_.get(); }

 private:
  int StartCapture();
  void CaptureTick();
  void DeliverFrame(const DesktopFrame& frame);
  void CloseBorder();

  std::recursive_mutex lock_;
  NBRVideoSourceCallback* sink_ = nullptr;
  NBRVideoCaptureEventObserver* observer_ = nullptr;
  std::unique_ptr<DesktopCapturer> capturer_;
  bool is_window_ = true;
  int64_t timestamp_ms_ = 0;
  int32_t frame_interval_ms_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t fps_ = 0;
  bool capture_cursor_ = false;
  std::vector<uint64_t> excluded_windows_;
  vexortc::HighlightConfig highlight_;
  ScreenCaptureRegion region_;
  int32_t screen_capturer_kind_ = 0;
  std::shared_ptr<TaskQueue> worker_queue_;
  std::unique_ptr<RepeatingTimer> timer_;
  bool excluded_list_dirty_ = false;
  bool params_dirty_ = false;
  uint64_t window_id_ = 0;
  uint32_t display_id_ = 0;
  std::atomic<bool> paused_{false};
  CapturerFactory capturer_factory_;
  // The highlight border while the highlight is on.
  std::unique_ptr<HighlightBorder> border_;
  bool timer_enabled_ = true;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURE_PC_H_
