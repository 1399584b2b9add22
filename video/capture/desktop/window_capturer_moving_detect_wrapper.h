// Drops frames of a window capturer while the shared window moves or
// changes size, and pauses capture for 200 ms after each change.
#ifndef VIDEO_CAPTURE_DESKTOP_WINDOW_CAPTURER_MOVING_DETECT_WRAPPER_H_
#define VIDEO_CAPTURE_DESKTOP_WINDOW_CAPTURER_MOVING_DETECT_WRAPPER_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "video/capture/desktop/desktop_capturer.h"

namespace vexo {

class WindowMovingDetectWrapper : public DesktopCapturer,
                                  public DesktopCapturer::Callback {
 public:
  explicit WindowMovingDetectWrapper(std::unique_ptr<DesktopCapturer> capturer);
  ~WindowMovingDetectWrapper() override;

  void Start(DesktopCapturer::Callback* callback) override;
  void SetSharedMemoryFactory(
      std::unique_ptr<SharedMemoryFactory> factory) override;
  void CaptureFrame() override;
  void SetExcludedWindows(const std::vector<int64_t>& windows) override;
  bool GetSourceList(SourceList* sources) override;
  bool SelectSource(int64_t id) override;
  bool FocusOnSelectedSource() override;
  bool IsOccluded(const DesktopVector& pos) override;

  void OnCaptureResult(Result result,
                       int32_t error_code,
                       std::unique_ptr<DesktopFrame> frame) override;
  void OnSourceIdChanged(int64_t source_id) override;

  // The monotonic millisecond clock and the window bounds query.
  void SetClockForTesting(std::function<int64_t()> now_ms);
  void SetBoundsSourceForTesting(std::function<DesktopRect(uint32_t)> bounds);

 private:
  std::unique_ptr<DesktopCapturer> capturer_;
  DesktopCapturer::Callback* callback_ = nullptr;
  int64_t window_id_ = 0;
  int64_t capture_resumes_at_ = 0;
  int64_t last_capture_time_ = 0;
  DesktopRect last_bounds_;
  bool first_frame_ = true;
  std::function<int64_t()> now_ms_;
  std::function<DesktopRect(uint32_t)> bounds_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_WINDOW_CAPTURER_MOVING_DETECT_WRAPPER_H_
